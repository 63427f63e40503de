// The per-row cost of a run other than the network and the deliberate pause:
// classifying the fetched page and saving the whole table, for a 10,000-row
// list and a 100,000-row one.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "creator_csv_data.h"
#include "creator_list/creator_csv.h"
#include "discovery/profile_lookup.h"
#include "email_bench_data.h"
#include "runs/stored_result.h"

namespace {

void BM_RunRowOverhead(benchmark::State& state) {
  const auto row_count = static_cast<std::size_t>(state.range(0));
  const std::string page = pellmoor::bench::realistic_profile_page(500 * 1024);
  const std::vector<std::string> header = pellmoor::bench::creator_header();
  std::vector<std::vector<std::string>> rows = pellmoor::bench::creator_rows(row_count);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "pellmoor-run-row-bench.csv";
  // As the worker does: the document is formatted once, then kept current row by row.
  pellmoor::creator_list::CsvDocument document(header, rows);
  std::size_t row = 0;
  for (auto _ : state) {
    auto& changed = rows[row % row_count];
    changed[13] =
        pellmoor::runs::stored_result(pellmoor::discovery::detail::classify_profile_page(page, "creator"));
    document.replace_row(row % row_count, changed);
    pellmoor::creator_list::save_creator_csv(file, document);
    ++row;
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_RunRowOverhead)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
