// Throughput of clean_and_extract_email on bios, on a whole profile page and
// on hostile megabyte texts, which must stay linear.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "discovery/email_extraction.h"
#include "email_bench_data.h"

namespace {

using pellmoor::bench::repeated;
using pellmoor::discovery::clean_and_extract_email;

constexpr std::size_t MEGABYTE = 1 << 20;

// The text is built by the caller before the loop, so only the extraction is timed. DoNotOptimize
// keeps the compiler from dropping a call whose result nobody reads.
void extract_each(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(clean_and_extract_email(text));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * text.size()));
}

void BM_ShortBios(benchmark::State& state) {
  const std::vector<std::string> bios = pellmoor::bench::short_bios(1000);
  std::size_t next = 0;
  // Goes round the 1000 bios in turn, so the figure is an average over varied texts; it counts
  // bios, not bytes, since their lengths differ.
  for (auto _ : state) {
    benchmark::DoNotOptimize(clean_and_extract_email(bios[next]));
    next = (next + 1) % bios.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortBios);

void BM_RealisticPage(benchmark::State& state) {
  extract_each(state, pellmoor::bench::realistic_profile_page(MEGABYTE));
}
BENCHMARK(BM_RealisticPage)->Unit(benchmark::kMillisecond);

// Whole units are repeated, so a text can pass a megabyte slightly: the 1002 bytes of
// spaces_then_at fit 1047 times, 1,049,094 bytes in all.
void BM_Hostile(benchmark::State& state, const std::string& unit) {
  extract_each(state, repeated(unit, MEGABYTE));
}
BENCHMARK_CAPTURE(BM_Hostile, spaces, std::string(" "))->Unit(benchmark::kMillisecond);
// A pattern that tried again from every space in a run would take about 500,000 steps for each
// 1000 spaces.
BENCHMARK_CAPTURE(BM_Hostile, spaces_then_at, std::string(1000, ' ') + "x@")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, at_signs_and_stops, std::string(500, '@') + std::string(500, '.'))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, spaced_at_and_stop, std::string(" @ . "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, local_part_without_at, std::string("a"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, a_at, std::string("a@"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, at_words, std::string(" [at] "))->Unit(benchmark::kMillisecond);
// 667 labels of three bytes follow each "a@b.", since 666 would reach only 1998 of the 2000 bytes.
BENCHMARK_CAPTURE(BM_Hostile, domain_labels, std::string("a@b.") + repeated("c1.", 2000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, provider_runs, std::string("x@gmail@"))->Unit(benchmark::kMillisecond);
// Mixes references that are hard to settle: one without its semicolon, a number beyond the last
// Unicode code point, and a very long name that lacks its final letter.
BENCHMARK_CAPTURE(BM_Hostile, references,
                  std::string("&ampamp&#x40;&#99999999&CounterClockwiseContourIntegra"))
    ->Unit(benchmark::kMillisecond);
// The doubled backslashes leave the escapes in the text as written, so the extraction meets them
// undecoded.
BENCHMARK_CAPTURE(BM_Hostile, backslash_escapes, std::string("\\u0040\\n\\/\\\""))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, service_links, std::string("https://www.tiktok.com/@x "))
    ->Unit(benchmark::kMillisecond);

// One megabyte of labels after a single "@": the address pattern itself
// needs a backtracking frame per label here.
void BM_HostileOneDomain(benchmark::State& state) {
  // 524,288 labels stand between the "@" and "com", against 667 in a domain_labels unit.
  extract_each(state, "a@" + repeated("b.", MEGABYTE) + "com");
}
BENCHMARK(BM_HostileOneDomain)->Unit(benchmark::kMillisecond);

}  // namespace
