// MailDomainChecker::check_all, as `check-domains` runs it, over 10,000
// addresses at 2,000 domains against the tests' local DNS server, every
// domain answering with an MX record at once. What it measures is the
// checker's own cost (threads, one resolver each, the system's resolver
// library, the cache), not a network's: at concurrency 1 and 8, for the ratio.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "discovery/mail_domain.h"
#include "support/dns_test_server.h"

namespace {

constexpr int ADDRESSES = 10'000;
constexpr int DOMAINS = 2'000;

std::string domain_name(int index) {
  return "domain" + std::to_string(index) + ".test";
}

void BM_CheckAll(benchmark::State& state) {
  std::map<std::string, pellmoor::test_support::DnsEntry> table;
  for (int i = 0; i < DOMAINS; ++i) {
    table[domain_name(i)] = pellmoor::test_support::DnsEntry::with_mx({{10, "mx." + domain_name(i)}});
  }
  const pellmoor::test_support::DnsTestServer server(table);
  std::vector<std::string> addresses;
  addresses.reserve(ADDRESSES);
  for (int i = 0; i < ADDRESSES; ++i)
    addresses.push_back("creator" + std::to_string(i) + "@" + domain_name(i % DOMAINS));

  pellmoor::discovery::DomainCheckSettings settings;
  settings.dns = server.settings();
  settings.concurrency = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    pellmoor::discovery::MailDomainChecker checker(settings);  // a fresh cache, as each check-domains run has
    const auto checks = checker.check_all(addresses);
    for (const auto& check : checks) {
      if (check.verdict != pellmoor::discovery::DomainVerdict::receives_mail) {
        state.SkipWithError("a domain was not found to receive mail");
        break;
      }
    }
  }
  double queries = 0;
  for (int i = 0; i < DOMAINS; ++i) queries += static_cast<double>(server.queries(domain_name(i)));
  state.counters["queries_per_domain"] = queries / DOMAINS / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckAll)
    ->ArgName("concurrency")
    ->Arg(8)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
