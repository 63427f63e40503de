/*
 * Checks how a mail address becomes a verdict on its domain, from the plain helpers up to a
 * checker that queries a DNS server run by the test. The first tests call the typo hint, the
 * domain split and the verdict rule directly. The middle ones hand MailDomainChecker a lookup
 * function of their own, which lets them count calls, overlap them, delay them or make them throw
 * without a network. The last ones, built on POSIX only, leave that function unset and fill in the
 * resolver settings instead. A checker remembers the domains it has asked about, so tests that
 * need a fresh start build a new one.
 */
#include "discovery/mail_domain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "support/dns_test_server.h"
#endif

namespace pellmoor::discovery {
namespace {

using namespace std::chrono_literals;
using platform::AddressAnswer;
using platform::DnsStatus;
using platform::MxAnswer;

TEST(WebmailTypoHintTest, PointsOneEditAwayToTheWebmailDomain) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"gmial.com", "gmail.com"},  // swapped neighbours
      {"gmail.con", "gmail.com"},  // a changed letter
      {"hotmial.com", "hotmail.com"},
      {"gmai.com", "gmail.com"},    // a dropped letter
      {"gmaill.com", "gmail.com"},  // an inserted letter
      {"yaho.com", "yahoo.com"},
      {"outlok.com", "outlook.com"},
      {"gmail.co", "gmail.com"},   // at the very end
      {"fmail.com", "gmail.com"},  // also one from mail.com and email.com: the list's order decides
      {"gmail.com", ""},           // a webmail domain itself
      {"mail.com", ""},            // one edit from gmail.com, but a webmail domain too
      {"ymail.com", ""},
      {"example.org", ""},
      {"gmial.con", ""},   // two edits
      {"imgail.com", ""},  // a letter moved two places
      {"ge.com", ""},      // a company's own short domain, near no name in the list
      {"", ""},
  };
  for (const auto& [domain, hint] : cases) {
    // No hint is folded into the empty string, so a row with "" expects none.
    EXPECT_EQ(webmail_typo_hint(domain).value_or(""), hint) << domain;
  }
}

TEST(AddressDomainTest, IsThePartAfterTheLastAtInLowerCase) {
  EXPECT_EQ(address_domain("Jane.Doe@Example.COM"), "example.com");
  // A quoted local part may hold an @ itself; a split at the first one would give b"@mail.test.
  EXPECT_EQ(address_domain("\"a@b\"@mail.test"), "mail.test");
  EXPECT_EQ(address_domain("no-at-sign"), "");
  EXPECT_EQ(address_domain("jane@"), "");
}

TEST(VerdictFromTest, AsksForAddressesOnlyWhenTheMxAnswerLeavesItOpen) {
  struct Case {
    const char* what;
    MxAnswer mx;
    AddressAnswer addresses;
    DomainVerdict verdict;
    bool asks_addresses;
  };
  // Rows that must not ask carry a found address too. Were it used for the null MX, NXDOMAIN or
  // unanswered row, the verdict would turn into receives_mail and fail; for the rows with a real
  // MX host the verdict would be the same, and only the asked flag tells.
  const AddressAnswer found{DnsStatus::answered, true};
  const std::vector<Case> cases{
      {"an MX host", {DnsStatus::answered, {{10, "mx.test"}}}, found, DomainVerdict::receives_mail, false},
      {"the null MX", {DnsStatus::answered, {{0, ""}}}, found, DomainVerdict::refuses_mail, false},
      {"a root host beside a real one",
       {DnsStatus::answered, {{0, ""}, {10, "mx.test"}}},
       found,
       DomainVerdict::receives_mail,
       false},
      {"NXDOMAIN", {DnsStatus::no_such_domain, {}}, found, DomainVerdict::no_such_domain, false},
      {"no MX answer", {DnsStatus::unanswered, {}}, found, DomainVerdict::not_checked, false},
      {"an address", {DnsStatus::answered, {}}, found, DomainVerdict::receives_mail, true},
      {"no address",
       {DnsStatus::answered, {}},
       {DnsStatus::answered, false},
       DomainVerdict::no_mail_server,
       true},
      {"no address answer",
       {DnsStatus::answered, {}},
       {DnsStatus::unanswered, false},
       DomainVerdict::not_checked,
       true},
  };
  for (const Case& c : cases) {
    bool asked = false;
    EXPECT_EQ(verdict_from(c.mx,
                           [&] {
                             asked = true;
                             return c.addresses;
                           }),
              c.verdict)
        << c.what;
    EXPECT_EQ(asked, c.asks_addresses) << c.what;
  }
}

// A lookup that counts its calls per domain and keeps the peak of calls at once.
class CountingLookup {
 public:
  // With the default of 0 the condition on the peak holds at once, so calls are not held back.
  explicit CountingLookup(std::size_t wait_for_peak = 0) : wait_for_peak_(wait_for_peak) {}

  // The returned function keeps a pointer to this object, which must therefore outlive every
  // checker that may still call it.
  DomainLookup lookup() {
    return [this](std::string_view domain) {
      std::unique_lock lock(mutex_);
      ++calls_[std::string(domain)];
      peak_ = std::max(peak_, ++active_);
      // Holds the first calls until `wait_for_peak` are under way together, so a cap shows.
      changed_.notify_all();
      // The peak never falls, so once it is reached later calls pass straight through. The time
      // limit keeps a checker with too few threads from hanging here: the test then fails on the
      // peak instead.
      changed_.wait_for(lock, 2s, [&] { return peak_ >= wait_for_peak_; });
      // The mutex is free during the sleep, so that a call beyond the cap could enter and raise
      // the peak. Held, it would keep such a call out of the count.
      lock.unlock();
      std::this_thread::sleep_for(2ms);
      lock.lock();
      --active_;
      // The domain goes back in the hint field, which lets a test see which lookup each result
      // came from.
      return DomainCheck{DomainVerdict::receives_mail, std::string(domain)};
    };
  }

  std::size_t calls(const std::string& domain) const {
    const std::scoped_lock lock(mutex_);
    const auto found = calls_.find(domain);
    return found == calls_.end() ? 0 : found->second;
  }
  std::size_t total_calls() const {
    const std::scoped_lock lock(mutex_);
    std::size_t total = 0;
    for (const auto& [domain, count] : calls_) total += count;
    return total;
  }
  std::size_t peak() const {
    const std::scoped_lock lock(mutex_);
    return peak_;
  }

 private:
  const std::size_t wait_for_peak_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::size_t> calls_;
  std::size_t active_ = 0;
  std::size_t peak_ = 0;
};

TEST(MailDomainCheckerTest, CheckAllKeepsTheOrderAndTheConcurrencyCap) {
  CountingLookup counting(3);
  DomainCheckSettings settings;
  settings.lookup = counting.lookup();
  settings.concurrency = 3;
  MailDomainChecker checker(settings);

  std::vector<std::string> addresses;
  for (int i = 0; i < 60; ++i) {
    // 7 and 20 share no factor, so 60 steps meet each of the 20 domains three times, with repeats
    // 20 places apart: i = 0, 20 and 40 all give d0.
    const int domain = (i * 7) % 20;
    addresses.push_back((i % 2 == 0 ? "someone@d" : "Other@D") + std::to_string(domain) + ".test");
  }
  // Without an @ there is no domain to ask about: the result stays a default DomainCheck and adds
  // nothing to the 20 calls.
  addresses.emplace_back("no address");
  const std::vector<DomainCheck> checks = checker.check_all(addresses);

  ASSERT_EQ(checks.size(), addresses.size());
  for (std::size_t i = 0; i + 1 < addresses.size(); ++i) {
    EXPECT_EQ(checks[i], (DomainCheck{DomainVerdict::receives_mail, address_domain(addresses[i])})) << i;
  }
  EXPECT_EQ(checks.back(), DomainCheck{});
  // Fails both ways: fewer threads never bring three calls together, and more would push the peak
  // past 3.
  EXPECT_EQ(counting.peak(), 3U);
  EXPECT_EQ(counting.total_calls(), 20U);  // each domain once, whatever its case
}

TEST(MailDomainCheckerTest, EachDomainIsLookedUpOncePerChecker) {
  CountingLookup counting;
  DomainCheckSettings settings;
  settings.lookup = counting.lookup();
  MailDomainChecker checker(settings);
  checker.check("a@one.test");
  checker.check("B@ONE.test");
  // one.test is known from the single checks above, while two.test is new and shared by two
  // addresses of the same batch. The check after it must find the batch's answer.
  checker.check_all({"c@one.test", "d@two.test", "e@two.test"});
  checker.check("f@two.test");
  EXPECT_EQ(counting.calls("one.test"), 1U);
  EXPECT_EQ(counting.calls("two.test"), 1U);

  // What is known stays with its checker, so a second one with the same lookup asks again and the
  // count goes from 1 to 2.
  MailDomainChecker next_run(settings);
  next_run.check("a@one.test");
  EXPECT_EQ(counting.calls("one.test"), 2U);
}

TEST(MailDomainCheckerTest, UnansweredLookupsSpendTheBudgetAndAnsweredOnesDoNot) {
  std::atomic<int> calls{0};
  const auto slow = [&](DomainVerdict verdict) {
    // The verdict is captured by value because it is a parameter of the outer function, gone by
    // the time the checker calls this one.
    return [&calls, verdict](std::string_view) {
      ++calls;
      std::this_thread::sleep_for(60ms);
      return DomainCheck{verdict, {}};
    };
  };
  DomainCheckSettings settings;
  settings.unanswered_budget = 100ms;

  settings.lookup = slow(DomainVerdict::receives_mail);
  MailDomainChecker answered(settings);
  // Four calls of 60 ms take 240 ms, well over the 100 ms budget, yet all four are made because
  // each was answered.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(answered.check("a@d" + std::to_string(i) + ".test").verdict, DomainVerdict::receives_mail);
  EXPECT_EQ(calls, 4);

  calls = 0;
  settings.lookup = slow(DomainVerdict::not_checked);
  MailDomainChecker unanswered(settings);
  // The names all differ, so a remembered domain cannot be what keeps the count low.
  for (int i = 0; i < 6; ++i) unanswered.check("a@d" + std::to_string(i) + ".test");
  // Each call takes at least 60 ms, so two of them spend the budget.
  EXPECT_GE(calls, 1);
  // On a busy machine the first call alone may overrun 100 ms, hence a range and not exactly 2.
  EXPECT_LE(calls, 2);
  const DomainCheck after = unanswered.check("a@gmial.com");
  EXPECT_EQ(after, (DomainCheck{DomainVerdict::not_checked, "gmail.com"}));  // a hint needs no lookup
  EXPECT_LE(calls, 2);
}

TEST(MailDomainCheckerTest, CheckAllStopsStartingLookupsOnceStopped) {
  CountingLookup counting;
  DomainCheckSettings settings;
  settings.lookup = counting.lookup();
  // With one lookup at a time the stop condition is exact: it sees two calls before the third
  // domain is begun. With more, the third could start before the count reached 2.
  settings.concurrency = 1;
  MailDomainChecker checker(settings);
  const auto checks = checker.check_all({"a@one.test", "b@two.test", "c@three.test"},
                                        [&] { return counting.total_calls() >= 2; });
  EXPECT_EQ(counting.total_calls(), 2U);
  EXPECT_EQ(checks[2], DomainCheck{});
  // A domain skipped is not taken for known: the next check asks.
  EXPECT_EQ(checker.check("c@three.test").verdict, DomainVerdict::receives_mail);
}

TEST(MailDomainCheckerTest, CheckAllPassesOnALookupsError) {
  DomainCheckSettings settings;
  settings.lookup = [](std::string_view domain) -> DomainCheck {
    // An exception that escapes a std::thread ends the process, so an error met on a worker has to
    // be carried over to the caller of check_all.
    if (domain == "bad.test") throw std::runtime_error("lookup failed");
    return {DomainVerdict::receives_mail, {}};
  };
  MailDomainChecker checker(settings);
  EXPECT_THROW(checker.check_all({"a@one.test", "b@bad.test", "c@two.test"}), std::runtime_error);
}

#ifndef _WIN32
// The resolver's own tests are POSIX-only (see platform/dns_resolver_windows.cpp), and so are these.

using test_support::DnsEntry;
using test_support::DnsTestServer;
using Reply = DnsEntry::Reply;

// The stall tests have to wait this out, so it adds directly to their running time.
constexpr auto SHORT_TIMEOUT = 300ms;

TEST(MailDomainCheckerTest, VerdictsThroughTheResolver) {
  std::map<std::string, DnsEntry> table;
  table["mx.test"] = DnsEntry::with_mx({{10, "mail.mx.test"}});
  table["a-only.test"].a = true;
  table["aaaa-only.test"].aaaa = true;
  table["null-mx.test"] = DnsEntry::with_mx({{0, ""}});
  // The name exists but has no records at all, which must read as no_mail_server and not as
  // no_such_domain.
  table["nodata.test"] = {};
  table["nxdomain.test"] = DnsEntry::of(Reply::no_such_domain);
  table["servfail.test"] = DnsEntry::of(Reply::server_failure);
  table["stall.test"] = DnsEntry::of(Reply::stall);
  // The misspelt domain has a mail host of its own: the hint comes from the name alone and stands
  // beside a good verdict as well as a bad one.
  table["gmial.com"] = DnsEntry::with_mx({{5, "mx.gmial.com"}});
  table["gmail.con"] = DnsEntry::of(Reply::no_such_domain);
  const DnsTestServer server(table);

  const std::vector<std::pair<std::string, DomainCheck>> cases{
      {"mx.test", {DomainVerdict::receives_mail, {}}},
      {"a-only.test", {DomainVerdict::receives_mail, {}}},
      {"aaaa-only.test", {DomainVerdict::receives_mail, {}}},
      {"null-mx.test", {DomainVerdict::refuses_mail, {}}},
      {"nxdomain.test", {DomainVerdict::no_such_domain, {}}},
      {"nodata.test", {DomainVerdict::no_mail_server, {}}},
      {"servfail.test", {DomainVerdict::not_checked, {}}},
      {"stall.test", {DomainVerdict::not_checked, {}}},
      {"gmial.com", {DomainVerdict::receives_mail, "gmail.com"}},
      {"gmail.con", {DomainVerdict::no_such_domain, "gmail.com"}},
  };
  DomainCheckSettings settings;
  settings.dns = server.settings(SHORT_TIMEOUT);
  MailDomainChecker checker(settings);
  std::vector<std::string> addresses;
  for (const auto& [domain, check] : cases) {
    EXPECT_EQ(checker.check("Creator@" + domain), check) << domain;
    addresses.push_back("other@" + domain);
  }
  // check_all's threads have resolvers of their own, and the answers are known by now.
  const std::vector<DomainCheck> checks = MailDomainChecker(settings).check_all(addresses);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(checks[i], cases[i].second) << cases[i].first;
  EXPECT_EQ(server.queries("mx.test"), 2U);  // one per checker
}

TEST(MailDomainCheckerTest, StalledResolverStopsBeingAsked) {
  std::map<std::string, DnsEntry> table;
  std::vector<std::string> addresses;
  for (int i = 0; i < 6; ++i) {
    const std::string domain = "stall" + std::to_string(i) + ".test";
    table[domain] = DnsEntry::of(Reply::stall);
    addresses.push_back("a@" + domain);
  }
  const DnsTestServer server(table);
  DomainCheckSettings settings;
  settings.dns = server.settings(SHORT_TIMEOUT);
  // Two stalled lookups of about 300 ms each add up to 600 ms, past the budget, although side by
  // side they last only 300 ms. The time is summed over lookups; by the clock alone a second pair
  // would be started.
  settings.unanswered_budget = 500ms;
  settings.concurrency = 2;
  MailDomainChecker checker(settings);

  const std::vector<DomainCheck> checks = checker.check_all(addresses);
  EXPECT_TRUE(std::all_of(checks.begin(), checks.end(), [](const DomainCheck& check) {
    return check.verdict == DomainVerdict::not_checked;
  }));
  std::size_t asked = 0;
  // Counts domains and not queries, since one lookup may send several.
  for (int i = 0; i < 6; ++i) asked += server.queries("stall" + std::to_string(i) + ".test") > 0 ? 1U : 0U;
  EXPECT_EQ(asked, 2U);  // the first two, side by side, spend the budget
  // The budget spent in check_all still holds for a single check on the same checker, so this
  // domain never reaches the server.
  checker.check("a@stall5.test");
  EXPECT_EQ(server.queries("stall5.test"), 0U);
}
#endif

}  // namespace
}  // namespace pellmoor::discovery
