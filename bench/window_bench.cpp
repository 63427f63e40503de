// The window as a user meets it: time from construction to the first frame,
// resident memory idle and with a long activity log, and the results table
// over a large list. Runs on the offscreen platform, so it needs no display.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <filesystem>
#include <fstream>
#include <string>

#include "creator_csv_data.h"
#include "creator_list/creator_csv.h"
#include "discovery/discovery_settings.h"
#include "scraper/harlowgate_app.h"
#include "scraper/results_model.h"
#include "scraper/results_panel.h"
#include "scraper/theme.h"

namespace {

using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;

// Resident set size of this process in MiB, from the kernel's account.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

HarlowgateOptions quiet_options() {
  HarlowgateOptions options;
  options.update_check_delay = std::chrono::hours(24);
  return options;
}

// Construction, show and one full paint: the first frame.
void BM_WindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    HarlowgateApp window(quiet_options());
    window.show();
    benchmark::DoNotOptimize(window.grab());
  }
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond);

// The floor for the line above: a bare main window of the same size, shown and painted.
void BM_BareWindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    QMainWindow window;
    window.resize(1100, 620);
    window.show();
    benchmark::DoNotOptimize(window.grab());
  }
}
BENCHMARK(BM_BareWindowFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ResidentMemory(benchmark::State& state) {
  const auto log_lines = static_cast<int>(state.range(0));
  for (auto _ : state) {
    HarlowgateApp window(quiet_options());
    window.show();
    for (int i = 0; i < log_lines; ++i) {
      window.log(QStringLiteral("Row %1: Scraping https://www.tiktok.com/@creator_%1...").arg(i));
    }
    benchmark::DoNotOptimize(window.grab());
    state.counters["rss_mib"] = resident_mib();
  }
}
BENCHMARK(BM_ResidentMemory)->Arg(0)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One drain of the queue after a resumed run passed 100,000 finished rows:
// a line and a progress message each. The event loop stands still meanwhile.
void BM_DrainSkippedRows(benchmark::State& state) {
  const auto rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    HarlowgateApp window(quiet_options());
    window.show();
    pellmoor::runs::RunProgress progress;
    progress.rows_in_range = rows;
    for (int row = 0; row < rows; ++row) {
      window.ui_queue().put(pellmoor::platform::LogLine{"Row " + std::to_string(row + 2) +
                                                        ": Already processed (-), skipping."});
      progress.rows_passed = row + 1;
      window.ui_queue().put(progress);
    }
    state.ResumeTiming();
    window._process_ui_queue();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DrainSkippedRows)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Loaded from a saved file, as the window has it: cells as views into the
// file's text. A table of cells of their own would pass the load's memory bound.
pellmoor::creator_list::CreatorTable large_table(std::size_t rows) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("pellmoor-window-bench-" + std::to_string(getpid()) + ".csv");
  pellmoor::creator_list::save_creator_csv(file, pellmoor::bench::creator_header(),
                                           pellmoor::bench::creator_rows(rows));
  pellmoor::creator_list::CreatorTable table =
      pellmoor::creator_list::load_creator_csv(file, pellmoor::discovery::PROFILE_URL_PREFIX);
  std::filesystem::remove(file);
  return table;
}

// Times `show` taking each time a fresh copy of a loaded list of
// state.range(0) rows; the copy is left out of the time.
template <typename Show>
void time_showing_list(benchmark::State& state, Show show) {
  const pellmoor::creator_list::CreatorTable table = large_table(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    pellmoor::creator_list::CreatorTable copy = table;
    state.ResumeTiming();
    show(std::move(copy));
  }
}

// Filling the results model from a loaded table of 100,000 rows.
void BM_ResultsModelBuild(benchmark::State& state) {
  pellmoor::scraper::ResultsModel model;
  time_showing_list(state, [&](pellmoor::creator_list::CreatorTable table) {
    model.set_table(std::move(table), "creators.csv");
  });
}
BENCHMARK(BM_ResultsModelBuild)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Showing a loaded 100,000-row list in the results table: the model, and the
// columns fitted to their longest values. What a load and a reload add to
// reading the file.
void BM_ResultsTableShow(benchmark::State& state) {
  pellmoor::scraper::ResultsPanel panel({});
  panel.resize(520, 300);
  time_showing_list(state, [&](pellmoor::creator_list::CreatorTable table) {
    panel.show_table(std::move(table), "creators.csv");
  });
}
BENCHMARK(BM_ResultsTableShow)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One saved row reported by the run, through the sorting filter a view uses.
void BM_ResultsModelUpdateInPlace(benchmark::State& state) {
  pellmoor::scraper::ResultsModel model;
  model.set_table(large_table(static_cast<std::size_t>(state.range(0))), "creators.csv");
  pellmoor::scraper::ResultsFilter filter;
  filter.setSourceModel(&model);
  filter.sort(pellmoor::scraper::ResultsModel::result_column);
  std::size_t row = 0;
  for (auto _ : state) {
    model.update_result(row, row % 2 == 0 ? "creator@studio.co" : "-", "");
    row = (row + 7919) % static_cast<std::size_t>(state.range(0));
  }
}
BENCHMARK(BM_ResultsModelUpdateInPlace)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  pellmoor::scraper::apply_dark_theme(application);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
