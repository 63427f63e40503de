#include "runs/scrape_worker.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "creator_list/creator_csv.h"
#include "creator_list/progress.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "runs/error_log.h"
#include "runs/stored_result.h"

namespace pellmoor::runs {
namespace {

// Links are shown cut to this many code points in the log.
constexpr std::size_t LINK_PREVIEW_LENGTH = 45;

using Clock = std::chrono::steady_clock;
using platform::RunProgress;

// Everything the worker tells the window goes through here.
class RunLog {
 public:
  explicit RunLog(platform::UiQueue& queue) : queue_(queue) {}
  void line(std::string text) { queue_.put({std::string(platform::ACTION_LOG), std::move(text)}); }
  void progress(RunProgress figures, Clock::time_point started) {
    figures.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    queue_.put({std::string(platform::ACTION_PROGRESS), figures});
  }
  void row(platform::RowUpdate update) { queue_.put({std::string(platform::ACTION_ROW), std::move(update)}); }

 private:
  platform::UiQueue& queue_;
};

void count_result(RunProgress& progress, std::string_view result) {
  switch (creator_list::result_kind(result)) {
    case creator_list::ResultKind::address: ++progress.emails; break;
    case creator_list::ResultKind::no_address: ++progress.no_email; break;
    case creator_list::ResultKind::need_log_in: ++progress.need_log_in; break;
    // A lookup never returns nothing; were it to, the row still needs one, as after an error.
    case creator_list::ResultKind::not_looked_up:
    case creator_list::ResultKind::error: ++progress.errors; break;
  }
}

std::string row_label(std::int64_t row) {
  return "Row " + std::to_string(row) + ": ";
}

// The file the run works on: where the path's symbolic links lead, so that a
// save replaces that file and not the link. A path that cannot be resolved is
// kept as given, for the load to report.
std::filesystem::path final_file(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved;
}

RunOutcome walk_rows(const RunRequest& request, const std::atomic<bool>& is_running, RunLog& log,
                     const ScrapeSettings& settings, RunProgress& progress, Clock::time_point started) {
  const std::filesystem::path csv_path = final_file(request.csv_path);
  // What the file was when the run last read or wrote it.
  platform::FileVersion on_disk;
  creator_list::CreatorTable table =
      creator_list::load_creator_csv(csv_path, {.bio_link_columns = settings.follow_bio_link}, &on_disk);
  const auto last_creator_row = static_cast<std::int64_t>(table.rows.size()) + 1;
  const std::int64_t first_row = std::max(request.start_row, FIRST_CREATOR_ROW);
  const std::int64_t last_row =
      request.end_row ? std::min(*request.end_row, last_creator_row) : last_creator_row;
  if (first_row > last_row) {
    log.line("[!] Selected start row is beyond the CSV data.");
    return RunOutcome::beyond_data;
  }
  log.line("[*] Scraping CSV rows " + std::to_string(first_row) + " through " + std::to_string(last_row) +
           "...");
  const auto row_index = [](std::int64_t row_number) {
    return static_cast<std::size_t>(row_number - FIRST_CREATOR_ROW);
  };
  const auto row_at = [&](std::int64_t row_number) { return table.rows[row_index(row_number)]; };
  progress.rows_in_range = last_row - first_row + 1;
  // How the window knows the run's file in its row messages.
  const std::string path_text = platform::path_text(request.csv_path);
  // Counted once: only this worker changes the table, one lookup at a time.
  std::int64_t lookups_ahead = 0;
  for (std::int64_t row_number = first_row; row_number <= last_row; ++row_number) {
    lookups_ahead +=
        creator_list::row_state(table, row_at(row_number)) == creator_list::RowState::to_do ? 1 : 0;
  }
  Clock::duration lookup_time{};
  std::int64_t lookups_done = 0;
  log.progress(progress, started);
  platform::HttpSession session(settings.http);
  const ProfileLookup lookup =
      settings.lookup ? settings.lookup
                      : [&settings](std::string_view link, platform::HttpSession& run_session) {
                          return discovery::look_up_profile(link, &run_session, settings.profile_lookup);
                        };

  // Formatted at the first save only, so a run that skips every row never pays for it.
  std::optional<creator_list::CsvDocument> document;
  RunOutcome outcome = RunOutcome::finished;
  for (std::int64_t row_number = first_row; row_number <= last_row; ++row_number) {
    if (!is_running.load()) {
      log.line("[*] Scraping stopped.");
      outcome = RunOutcome::stopped;
      break;
    }
    const creator_list::RowState state = creator_list::row_state(table, row_at(row_number));
    if (state == creator_list::RowState::no_link) {
      log.line(row_label(row_number) + "No profile URL; skipping.");
    } else if (state == creator_list::RowState::done) {
      log.line(row_label(row_number) + "Already processed (" +
               platform::strip_control_characters(
                   platform::trim_white_space(row_at(row_number)[table.email_index])) +
               "), skipping.");
    } else {
      const std::string link(platform::trim_white_space(row_at(row_number)[table.link_index]));
      const Clock::time_point lookup_started = Clock::now();
      log.line(row_label(row_number) + "Scraping " +
               platform::strip_control_characters(platform::code_point_prefix(link, LINK_PREVIEW_LENGTH)) +
               "...");
      log.row({path_text, row_number, false, {}, {}});
      discovery::ProfileReading reading = lookup(link, session);
      if (settings.follow_bio_link) {
        discovery::CreatorResult found = discovery::follow_bio_link(
            std::move(reading.outcome), std::move(reading.bio_link), session, settings.bio_link,
            [&log](std::string line) { log.line(std::move(line)); });
        table.rows.set(row_index(row_number), *table.bio_link_index, std::move(found.bio_link));
        table.rows.set(row_index(row_number), *table.email_source_index, std::move(found.email_source));
        reading.outcome = std::move(found.outcome);
      }
      table.rows.set(row_index(row_number), table.email_index, stored_result(reading.outcome));
      const creator_list::CreatorRows::Row row = row_at(row_number);
      if (document) {
        document->replace_row(row_index(row_number), row);
      } else {
        document.emplace(table.header, table.rows);
      }
      try {
        on_disk = creator_list::save_creator_csv(csv_path, *document, on_disk);
      } catch (const platform::FileChangedError&) {
        log.line(std::string(FILE_CHANGED_LINE));
        return RunOutcome::not_saved;
      } catch (const platform::FileInUseError&) {
        log.line(std::string(FILE_IN_USE_LINE));
        return RunOutcome::not_saved;
      }
      const std::string result(row[table.email_index]);
      log.line(" -> Result saved: " + platform::strip_control_characters(result));
      log.row({path_text, row_number, true, result,
               table.email_source_index ? std::string(row[*table.email_source_index]) : std::string()});
      count_result(progress, row[table.email_index]);
      std::this_thread::sleep_for(settings.row_pause);
      lookup_time += Clock::now() - lookup_started;
      --lookups_ahead;
      if (++lookups_done >= 2) {
        progress.remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(lookup_time / lookups_done * lookups_ahead);
      }
    }
    ++progress.rows_passed;
    log.progress(progress, started);
  }
  log.line("\n[\u2714] Finished processing the selected CSV rows!");
  return outcome;
}

void report_failure(const std::exception& error, RunLog& log) {
  const std::string log_path = write_error_log("CSV scraping", error);
  log.line("\n[Error during CSV scraping] " + platform::error_kind(error) + ": " +
           platform::strip_control_characters(platform::error_representation(error)) +
           "\nDetails: " + log_path);
}

}  // namespace

RunOutcome process_csv(RunRequest request, std::atomic<bool>& is_running, platform::UiQueue& ui_queue,
                       const ScrapeSettings& settings) noexcept {
  RunLog log(ui_queue);
  RunOutcome outcome = RunOutcome::failed;
  RunProgress progress;
  const Clock::time_point started = Clock::now();
  try {
    try {
      outcome = platform::within_operation(
          "process_csv", [&] { return walk_rows(request, is_running, log, settings, progress, started); });
    } catch (const std::bad_alloc&) {
      // The table and its saved text are what fills the worker's memory.
      report_failure(platform::MemoryError(std::string(creator_list::OUT_OF_MEMORY_MESSAGE)), log);
    } catch (const std::exception& error) {
      report_failure(error, log);
    } catch (...) {
      report_failure(std::runtime_error("unknown error"), log);
    }
  } catch (...) {
    // Even a failing report must not keep the window from returning to Ready.
  }
  progress.phase = outcome == RunOutcome::failed ? RunProgress::Phase::failed
                   : outcome == RunOutcome::stopped || outcome == RunOutcome::not_saved
                       ? RunProgress::Phase::stopped
                       : RunProgress::Phase::finished;
  progress.remaining.reset();
  try {
    log.progress(progress, started);
  } catch (...) {
    // Only the figures are lost; the run still ends below.
  }
  // Before "scrape_finished": a Start that follows it at once must find the file free.
  request.lock.release();
  is_running.store(false);
  ui_queue.put({std::string(platform::ACTION_SCRAPE_FINISHED), {}});
  return outcome;
}

}  // namespace pellmoor::runs
