// Load and save of whole creator lists; a run saves the whole file after every row.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "creator_csv_data.h"
#include "creator_list/creator_csv.h"
#include "creator_list/csv_writer.h"
#include "discovery/discovery_settings.h"
#include "platform/files.h"

namespace {

using pellmoor::creator_list::CsvDocument;
using pellmoor::creator_list::load_creator_csv;
using pellmoor::creator_list::save_creator_csv;

// A scratch folder for the whole process, removed at exit.
const std::filesystem::path& scratch_directory() {
  struct Directory {
    std::filesystem::path path;
    Directory() {
      std::string pattern = (std::filesystem::temp_directory_path() / "pellmoor-bench-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
      path = pattern;
    }
    ~Directory() { std::filesystem::remove_all(path); }
  };
  static const Directory directory;
  return directory.path;
}

void BM_LoadCreatorCsv(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path file = scratch_directory() / ("load-" + std::to_string(count) + ".csv");
  save_creator_csv(file, pellmoor::bench::creator_header(), pellmoor::bench::creator_rows(count));
  for (auto _ : state)
    benchmark::DoNotOptimize(load_creator_csv(file, pellmoor::discovery::PROFILE_URL_PREFIX));
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) *
                                                    std::filesystem::file_size(file)));
}

void BM_SaveCreatorCsv(benchmark::State& state) {
  const auto header = pellmoor::bench::creator_header();
  const pellmoor::creator_list::CreatorRows rows =
      pellmoor::bench::creator_rows(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path file =
      scratch_directory() / ("save-" + std::to_string(state.range(0)) + ".csv");
  for (auto _ : state) save_creator_csv(file, header, rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) *
                                                    std::filesystem::file_size(file)));
}

// The save without the file system: building the bytes that it writes.
void BM_FormatCreatorCsv(benchmark::State& state) {
  const auto header = pellmoor::bench::creator_header();
  const auto rows = pellmoor::bench::creator_rows(static_cast<std::size_t>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    const CsvDocument document(header, rows);
    const std::string& bytes = document.text();
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * size));
}

// A save during a run, CPU only: the changed row formatted into the kept
// text, the text written to the page cache; the flush to disk, which the
// CPU waits out, is left out.
void BM_SaveDuringRun(benchmark::State& state) {
  const auto header = pellmoor::bench::creator_header();
  const auto rows = pellmoor::bench::creator_rows(static_cast<std::size_t>(state.range(0)));
  CsvDocument document(header, rows);
  const std::filesystem::path file = scratch_directory() / "during-run.csv";
  std::size_t row = 0;
  for (auto _ : state) {
    auto changed = rows[row % rows.size()];
    changed[13] = "creator@mail.example";
    document.replace_row(row++ % rows.size(), changed);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << document.text();
  }
}

// Its floor: the same bytes written to the page cache.
void BM_WritePageCache(benchmark::State& state) {
  const CsvDocument document(pellmoor::bench::creator_header(),
                             pellmoor::bench::creator_rows(static_cast<std::size_t>(state.range(0))));
  const std::filesystem::path file = scratch_directory() / "page-cache.csv";
  for (auto _ : state) std::ofstream(file, std::ios::binary | std::ios::trunc) << document.text();
}

// The check before each save of a run, when the last save was a moment ago:
// the stamp, then the file read back and hashed.
void BM_CheckUnchangedSinceSave(benchmark::State& state) {
  const std::filesystem::path file = scratch_directory() / "unchanged.csv";
  const pellmoor::platform::FileVersion saved = save_creator_csv(
      file, CsvDocument(pellmoor::bench::creator_header(),
                        pellmoor::bench::creator_rows(static_cast<std::size_t>(state.range(0)))));
  for (auto _ : state) {
    if (!pellmoor::platform::is_unchanged(file, saved)) state.SkipWithError("the file changed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) *
                                                    std::filesystem::file_size(file)));
}

BENCHMARK(BM_CheckUnchangedSinceSave)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDuringRun)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePageCache)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCreatorCsv)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCreatorCsv)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormatCreatorCsv)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
