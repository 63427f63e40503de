#include "discovery/mail_domain.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/ascii.h"

namespace pellmoor::discovery {
namespace {

using Clock = std::chrono::steady_clock;

// One inserted, dropped or changed letter, or two neighbours swapped; false
// for equal texts. Linear: the texts agree up to the first difference, and
// one of the four edits must explain everything after it.
bool one_edit_apart(std::string_view a, std::string_view b) noexcept {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > 1) return false;
  std::size_t at = 0;
  while (at < b.size() && a[at] == b[at]) ++at;
  if (a.size() != b.size()) return a.substr(at + 1) == b.substr(at);
  if (at == a.size()) return false;
  if (a.substr(at + 1) == b.substr(at + 1)) return true;
  return at + 1 < a.size() && a[at] == b[at + 1] && a[at + 1] == b[at] &&
         a.substr(at + 2) == b.substr(at + 2);
}

// "not checked" with the domain's hint, which needs no network: what a
// domain that no lookup answered for gets, and where a lookup starts.
DomainCheck unlooked(std::string_view domain) {
  DomainCheck check;
  if (const auto hint = webmail_typo_hint(domain)) check.hint = *hint;
  return check;
}

DomainCheck dns_lookup(platform::DnsResolver& resolver, std::string_view domain) {
  DomainCheck check = unlooked(domain);
  check.verdict = verdict_from(resolver.mx_records(domain), [&] { return resolver.address_records(domain); });
  return check;
}

}  // namespace

std::optional<std::string_view> webmail_typo_hint(std::string_view domain) {
  if (std::find(WEBMAIL_DOMAINS.begin(), WEBMAIL_DOMAINS.end(), domain) != WEBMAIL_DOMAINS.end()) {
    return std::nullopt;
  }
  for (const std::string_view webmail : WEBMAIL_DOMAINS) {
    if (one_edit_apart(domain, webmail)) return webmail;
  }
  return std::nullopt;
}

DomainVerdict verdict_from(const platform::MxAnswer& mx,
                           const std::function<platform::AddressAnswer()>& addresses) {
  using platform::DnsStatus;
  switch (mx.status) {
    case DnsStatus::no_such_domain: return DomainVerdict::no_such_domain;
    case DnsStatus::unanswered: return DomainVerdict::not_checked;
    case DnsStatus::answered: break;
  }
  if (!mx.records.empty()) {
    // A host of the root is nowhere to deliver to: the null MX, or records
    // that copy it with another preference, refuse mail. One real host among
    // them is enough to receive it.
    const bool any_host = std::any_of(mx.records.begin(), mx.records.end(),
                                      [](const platform::MxRecord& record) { return !record.host.empty(); });
    return any_host ? DomainVerdict::receives_mail : DomainVerdict::refuses_mail;
  }
  const platform::AddressAnswer address = addresses ? addresses() : platform::AddressAnswer{};
  switch (address.status) {
    case DnsStatus::no_such_domain: return DomainVerdict::no_such_domain;
    case DnsStatus::unanswered: return DomainVerdict::not_checked;
    case DnsStatus::answered: break;
  }
  return address.found ? DomainVerdict::receives_mail : DomainVerdict::no_mail_server;
}

std::string address_domain(std::string_view address) {
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  return platform::ascii_lowercase(address.substr(at + 1));
}

struct MailDomainChecker::State {
  DomainCheckSettings settings;
  std::unordered_map<std::string, DomainCheck> cache;
  // The time that lookups without an answer took, summed over every thread.
  std::atomic<Clock::rep> unanswered_spent{0};
  // check()'s own, made on first use; check_all's threads make theirs.
  std::optional<platform::DnsResolver> resolver;

  bool budget_left() const noexcept {
    return unanswered_spent.load() <
           std::chrono::duration_cast<Clock::duration>(settings.unanswered_budget).count();
  }

  // One lookup on the calling thread, its time charged to the budget when it found nothing.
  DomainCheck look_up(std::string_view domain, std::optional<platform::DnsResolver>& thread_resolver) {
    const auto started = Clock::now();
    DomainCheck check;
    if (settings.lookup) {
      check = settings.lookup(domain);
    } else {
      if (!thread_resolver) thread_resolver.emplace(settings.dns);
      check = dns_lookup(*thread_resolver, domain);
    }
    if (check.verdict == DomainVerdict::not_checked) unanswered_spent += (Clock::now() - started).count();
    return check;
  }
};

MailDomainChecker::MailDomainChecker(DomainCheckSettings settings) : state_(std::make_unique<State>()) {
  state_->settings = std::move(settings);
  state_->settings.concurrency = std::max<std::size_t>(state_->settings.concurrency, 1);
}

MailDomainChecker::~MailDomainChecker() = default;

DomainCheck MailDomainChecker::check(std::string_view address) {
  const std::string domain = address_domain(address);
  if (domain.empty()) return {};
  if (const auto known = state_->cache.find(domain); known != state_->cache.end()) return known->second;
  if (!state_->budget_left()) return unlooked(domain);
  DomainCheck check = state_->look_up(domain, state_->resolver);
  state_->cache.emplace(domain, check);
  return check;
}

std::vector<DomainCheck> MailDomainChecker::check_all(const std::vector<std::string>& addresses,
                                                      const std::function<bool()>& stopped) {
  std::vector<std::string> domains;
  domains.reserve(addresses.size());
  for (const std::string& address : addresses) domains.push_back(address_domain(address));

  // The distinct domains not yet known, in the order they first appear.
  std::vector<std::string_view> pending;
  {
    std::unordered_set<std::string_view> seen;
    for (const std::string& domain : domains) {
      if (!domain.empty() && !state_->cache.contains(domain) && seen.insert(domain).second) {
        pending.push_back(domain);
      }
    }
  }

  std::vector<std::optional<DomainCheck>> found(pending.size());
  std::mutex dispatch;  // hands out the next domain; also keeps `stopped` to one thread at a time
  std::size_t next = 0;
  std::exception_ptr failure;
  const auto work = [&] {
    std::optional<platform::DnsResolver> resolver;
    for (;;) {
      std::size_t index = 0;
      {
        const std::scoped_lock lock(dispatch);
        if (next == pending.size() || failure || !state_->budget_left() || (stopped && stopped())) return;
        index = next++;
      }
      try {
        found[index] = state_->look_up(pending[index], resolver);
      } catch (...) {
        const std::scoped_lock lock(dispatch);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    const std::size_t count = std::min(state_->settings.concurrency, pending.size());
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(work);
  }
  if (failure) std::rethrow_exception(failure);

  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (found[i]) state_->cache.emplace(pending[i], std::move(*found[i]));
  }
  std::vector<DomainCheck> checks;
  checks.reserve(addresses.size());
  for (const std::string& domain : domains) {
    if (domain.empty()) {
      checks.emplace_back();
    } else if (const auto known = state_->cache.find(domain); known != state_->cache.end()) {
      checks.push_back(known->second);
    } else {
      checks.push_back(unlooked(domain));
    }
  }
  return checks;
}

}  // namespace pellmoor::discovery
