// A 20-row run at the real 1.5 s pause against the local test site, with
// "Also check the link in bio" off and on; every profile leads to a link page
// that answers after 1 s. Read within the pause, the link pages should cost
// the run next to nothing. The same for "Check that e-mail domains receive
// mail": every profile shows an address at a domain of its own, whose lookup
// takes DOMAIN_LOOKUP_TIME, about what a resolver that has to ask further
// takes. The site reads its certificate from the folder that
// PELLMOOR_TEST_DATA names, as in the tests.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "discovery/profile_pages.h"
#include "runs/scrape_worker.h"
#include "support/test_site.h"

namespace {

namespace pages = pellmoor::discovery::test_pages;

constexpr int ROWS = 20;
constexpr auto LINK_PAGE_TIME = std::chrono::seconds(1);
constexpr auto DOMAIN_LOOKUP_TIME = std::chrono::milliseconds(40);

// Runs the list's every row again, `state`'s iterations times, and counts the
// profile requests a run made: a request that fails and is made again shows
// as more than one a row.
void run_list(benchmark::State& state, const pellmoor::test_support::TestSite& site, const std::string& list,
              const pellmoor::runs::ScrapeSettings& settings) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "pellmoor-link-page-pause-bench.csv";
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(file, std::ios::binary) << list;  // every row to look up again
    state.ResumeTiming();
    pellmoor::runs::UiQueue queue;
    pellmoor::runs::StopSignal never_stopped;
    const auto outcome = pellmoor::runs::process_csv({file, 2, std::nullopt}, never_stopped, queue, settings);
    if (outcome != pellmoor::runs::RunOutcome::finished) state.SkipWithError("the run did not finish");
  }
  std::filesystem::remove(file);
  double profile_requests = 0;
  for (const auto& request : site.requests()) profile_requests += request.path.starts_with("/@") ? 1 : 0;
  state.counters["profile_requests_per_run"] = profile_requests / static_cast<double>(state.iterations());
}

// A run that fetches its profiles from `site`.
pellmoor::runs::ScrapeSettings settings_for(const pellmoor::test_support::TestSite& site) {
  pellmoor::runs::ScrapeSettings settings;
  settings.http = {.ca_bundle = site.ca_bundle(), .guard_exempt_port = site.port()};
  settings.profile_lookup.profile_url_prefix = site.url("/@");
  return settings;
}

// The option off (0) and on (1), each run whole five times: the median of the runs' wall-clock time.
void off_and_on(benchmark::internal::Benchmark* bench) {
  bench->Arg(0)->Arg(1)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
      benchmark::kMillisecond);
}

void BM_TwentyRowRun(benchmark::State& state) {
  const bool follow_bio_link = state.range(0) != 0;
  pellmoor::test_support::TestSite site;
  std::string list = "Username,Link\n";
  for (int row = 0; row < ROWS; ++row) {
    const std::string name = "creator" + std::to_string(row);
    pellmoor::test_support::SiteResponse profile;
    profile.body = pages::page(
        "", pages::embedded_data(pages::scope(pages::user_detail(pages::user(
                name, R"("hi")", R"("bioLink":{"link":")" + site.url("/links/" + name) + R"("})")))));
    site.on("/@" + name, profile);
    pellmoor::test_support::SiteResponse link_page;
    link_page.body = "<p>no address here</p>";
    link_page.delay = LINK_PAGE_TIME;
    site.on("/links/" + name, link_page);
    list += name + "," + site.url("/@" + name) + "\n";
  }
  pellmoor::runs::ScrapeSettings settings = settings_for(site);
  settings.bio_link.request.public_addresses_only = true;
  settings.follow_bio_link = follow_bio_link;
  run_list(state, site, list, settings);
}
BENCHMARK(BM_TwentyRowRun)->ArgName("follow_bio_link")->Apply(off_and_on);

void BM_TwentyRowRunCheckingDomains(benchmark::State& state) {
  const bool check_domains = state.range(0) != 0;
  pellmoor::test_support::TestSite site;
  std::string list = "Username,Link\n";
  for (int row = 0; row < ROWS; ++row) {
    const std::string name = "creator" + std::to_string(row);
    pellmoor::test_support::SiteResponse profile;
    profile.body = pages::profile_page(R"("mail: )" + name + "@" + name + R"(.test")", name);
    site.on("/@" + name, profile);
    list += name + "," + site.url("/@" + name) + "\n";
  }
  pellmoor::runs::ScrapeSettings settings = settings_for(site);
  settings.check_domains = check_domains;
  settings.domain_check.lookup = [](std::string_view) {
    std::this_thread::sleep_for(DOMAIN_LOOKUP_TIME);
    return pellmoor::discovery::DomainCheck{pellmoor::discovery::DomainVerdict::receives_mail, ""};
  };
  run_list(state, site, list, settings);
}
BENCHMARK(BM_TwentyRowRunCheckingDomains)->ArgName("check_domains")->Apply(off_and_on);

}  // namespace
