// classify_profile_page, the lookup's work on a page without the network: a
// realistic profile page, and pages built to make the patterns, the JSON
// parser or the record search slow, which must stay linear. Also the reading
// of a link-in-bio page at its 2 MiB cap.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "discovery/bio_link.h"
#include "discovery/link_page.h"
#include "discovery/profile_lookup.h"
#include "email_bench_data.h"
#include "platform/unicode.h"
#include "profile_page_data.h"
#include "runs/stored_result.h"

namespace {

using namespace pellmoor::bench;
using pellmoor::discovery::detail::classify_profile_page;

constexpr std::size_t KILOBYTE = 1 << 10;
constexpr std::size_t MEGABYTE = 1 << 20;

void BM_Classify(benchmark::State& state, std::string (*make_page)(), const char* expected) {
  const std::string page = make_page();
  if (pellmoor::runs::stored_result(classify_profile_page(page, "creator")) != expected) {
    state.SkipWithError("unexpected lookup result");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(classify_profile_page(page, "creator"));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * page.size()));
}

struct PageCase {
  const char* name;
  std::string (*make_page)();
  const char* expected;
};

const PageCase PAGES[] = {
    {"realistic_500k", [] { return realistic_profile_page(500 * KILOBYTE); }, "creator.collabs@gmail.com"},
    {"realistic_500k_no_address", [] { return page_without_address(500 * KILOBYTE); }, "-"},
    {"hostile_nested_100000", [] { return deeply_nested_page(2 * MEGABYTE, 100'000); }, "-"},
    {"hostile_many_records", [] { return many_records_page(2 * MEGABYTE); }, "-"},
    {"hostile_escaped_bio_1m", [] { return long_escaped_bio_page(2 * MEGABYTE, MEGABYTE); }, "-"},
    {"hostile_spaces_before_script_end", [] { return spaces_before_script_end_page(2 * MEGABYTE); }, "-"},
    {"hostile_many_script_tags", [] { return many_script_tags_page(2 * MEGABYTE); }, "-"},
    {"hostile_unclosed_script_tags", [] { return unclosed_script_tags_page(2 * MEGABYTE); }, "-"},
    {"hostile_unterminated_signatures", [] { return unterminated_signatures_page(2 * MEGABYTE); }, "-"},
    {"hostile_near_miss_markers", [] { return near_miss_markers_page(2 * MEGABYTE); }, "-"},
};

// The floor of the page without an address: one NFKC pass over all of it.
void BM_NfkcFloor(benchmark::State& state) {
  const std::string page = page_without_address(500 * KILOBYTE);
  for (auto _ : state) benchmark::DoNotOptimize(pellmoor::platform::nfkc(page));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * page.size()));
}
BENCHMARK(BM_NfkcFloor)->Unit(benchmark::kMillisecond);

// A link page at the size cap: the "mailto:" scan over all of it, then, with
// no target, the cleaning fallback over all of it too.
void BM_LinkPage(benchmark::State& state, bool with_mailto) {
  std::string page = page_without_address(2 * MEGABYTE - 64);
  if (with_mailto) page += R"(<a href="mailto:creator%40studio.co?subject=Hi">Email</a>)";
  const auto expected = with_mailto ? std::optional<std::string>("creator@studio.co") : std::nullopt;
  if (pellmoor::discovery::detail::find_link_page_address(page) != expected) {
    state.SkipWithError("unexpected address");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pellmoor::discovery::detail::find_link_page_address(page));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * page.size()));
}
BENCHMARK_CAPTURE(BM_LinkPage, mailto_at_the_end_2m, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkPage, no_address_2m, false)->Unit(benchmark::kMillisecond);

// A creator's own site at the size cap, all links and pictures, none of them
// to a contact page and no address: the work that a link page without an
// address adds to the scans above (protected addresses, a contact link, a
// contact form), which every such creator pays.
void BM_LinkPageExtraWork(benchmark::State& state) {
  std::string page = "<html><body><form role=\"search\"><input type=\"search\" name=\"q\"></form>";
  for (int item = 0; page.size() < 2 * MEGABYTE - 256; ++item) {
    const std::string n = std::to_string(item);
    page += R"(<a class="link" href="https://shop.mira.store/item/)" + n +
            R"(" data-testid="LinkButton"><div><p class="title">Item )" + n +
            R"(</p></div></a><img src="/img/item)" + n + R"(@2x.png" alt="">)";
  }
  page += "</body></html>";
  const std::string url = "https://www.mira.studio/";
  using namespace pellmoor::discovery::detail;
  if (find_protected_address(page) || find_contact_link(page, url) || has_contact_form(page)) {
    state.SkipWithError("unexpected address, link or form");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_protected_address(page));
    benchmark::DoNotOptimize(find_contact_link(page, url));
    benchmark::DoNotOptimize(has_contact_form(page));
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * page.size()));
}
BENCHMARK(BM_LinkPageExtraWork)->Unit(benchmark::kMillisecond);

const bool REGISTERED = [] {
  for (const PageCase& page : PAGES) {
    benchmark::RegisterBenchmark((std::string("BM_Classify/") + page.name).c_str(), BM_Classify,
                                 page.make_page, page.expected)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
