// Start's checks on a large list: the time the window stands still between
// the click and the run's first line.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "creator_csv_data.h"
#include "creator_list/creator_csv.h"
#include "runs/run_start.h"

namespace {

void BM_StartCheck(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellmoor-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path folder = pattern;
  const std::filesystem::path file = folder / "creators.csv";
  pellmoor::creator_list::save_creator_csv(
      file, pellmoor::bench::creator_header(),
      pellmoor::bench::creator_rows(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    // The check's lock goes with it, so every round starts from a free file.
    const pellmoor::runs::StartCheck check = pellmoor::runs::check_start(file, "2", "", folder / "locks");
    if (!check.refusal.empty()) state.SkipWithError(check.refusal.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) *
                                                    std::filesystem::file_size(file)));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartCheck)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
