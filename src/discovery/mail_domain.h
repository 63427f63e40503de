#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dns_resolver.h"

namespace pellmoor::discovery {

// What DNS says of an address's domain. Only the domain is checked, never
// the mailbox: "receives mail" means that mail for the domain has somewhere
// to go, not that the address exists.
enum class DomainVerdict {
  receives_mail,   // usable MX records, or none and an A or AAAA record (the implicit MX)
  refuses_mail,    // a null MX: one record, preference 0, the root as its host
  no_such_domain,  // NXDOMAIN
  no_mail_server,  // the domain exists with neither MX nor address records
  not_checked,     // no answer (time-out, SERVFAIL, no network): never a verdict on the address
};

// The common webmail domains that typo hints point to; a domain in this list
// never gets a hint. Names of two or three letters (me.com, msn.com, aol.com,
// gmx.com) stay out: one edit from them is another company's own short
// domain (ge.com, gm.com, aon.com) far more often than a typo. Earlier
// entries win when a domain is one edit from two of them.
inline constexpr std::array<std::string_view, 12> WEBMAIL_DOMAINS{
    "gmail.com", "googlemail.com", "yahoo.com", "ymail.com", "hotmail.com", "outlook.com",
    "live.com",  "icloud.com",     "mail.com",  "email.com", "proton.me",   "protonmail.com",
};

// The webmail domain that a lower-case `domain` is one edit (an inserted,
// dropped or changed letter, or two neighbours swapped) away from, when it is
// not one of them itself: "gmial.com" gives "gmail.com". Advice only.
std::optional<std::string_view> webmail_typo_hint(std::string_view domain);

struct DomainCheck {
  DomainVerdict verdict = DomainVerdict::not_checked;
  std::string hint;  // a webmail domain, or empty
  bool operator==(const DomainCheck&) const = default;
};

// The verdict that the two answers give; `addresses` is asked only when the
// MX answer leaves it open (the domain exists and has no MX records).
DomainVerdict verdict_from(const platform::MxAnswer& mx,
                           const std::function<platform::AddressAnswer()>& addresses);

// The domain part of an address, lower-cased; empty when it has none.
std::string address_domain(std::string_view address);

// Asks DNS about one domain and gives its verdict and hint: the step that
// tests replace.
using DomainLookup = std::function<DomainCheck(std::string_view domain)>;

struct DomainCheckSettings {
  platform::DnsSettings dns;
  // Takes the place of DNS when set (tests).
  DomainLookup lookup;
  // Lookups at once when a whole list is checked.
  std::size_t concurrency = 8;
  // Once unanswered lookups have taken this long in all, a checker asks no
  // more and gives "not checked": a dead resolver cannot stall a run.
  std::chrono::milliseconds unanswered_budget{15'000};
};

// The domain checks of one run or one list: each distinct domain is looked
// up once and its answer kept for the checker's life only, never longer,
// because DNS changes. Used by one thread at a time; check_all spreads its
// lookups over threads of its own.
class MailDomainChecker {
 public:
  explicit MailDomainChecker(DomainCheckSettings settings = {});
  ~MailDomainChecker();
  MailDomainChecker(const MailDomainChecker&) = delete;
  MailDomainChecker& operator=(const MailDomainChecker&) = delete;

  DomainCheck check(std::string_view address);
  // Every address's check, in order, up to `concurrency` domains at a time.
  // Once `stopped` says so, the lookups not yet begun are skipped and give
  // "not checked"; it is called from those threads, one at a time.
  std::vector<DomainCheck> check_all(const std::vector<std::string>& addresses,
                                     const std::function<bool()>& stopped = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pellmoor::discovery
