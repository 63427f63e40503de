#include "runs/scrape_worker.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "creator_list/creator_csv.h"
#include "creator_list/progress.h"
#include "creator_list/spreadsheet_files.h"
#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "runs/error_log.h"
#include "runs/stop_signal.h"
#include "runs/stored_result.h"

namespace pellmoor::runs {
namespace {

// Links are shown cut to this many code points in the log.
constexpr std::size_t LINK_PREVIEW_LENGTH = 45;

constexpr std::string_view STOP_REQUESTED_LINE = "[*] Stopping scraper... Finishing current row.";

using Clock = std::chrono::steady_clock;

// Everything the worker tells the window goes through here.
class RunLog {
 public:
  explicit RunLog(UiQueue& queue) : queue_(queue) {}
  void line(std::string text) { queue_.put(platform::LogLine{std::move(text)}); }
  void progress(RunProgress figures, Clock::time_point started) {
    figures.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    queue_.put(figures);
  }
  void row(RowUpdate update) { queue_.put(std::move(update)); }

  // Stop's own line, queued by the thread that requests the stop before the
  // run can see the stop, so the run's own lines about stopping follow it.
  void announce_stop() noexcept {
    try {
      line(std::string(STOP_REQUESTED_LINE));
    } catch (...) {
      // Only the line is lost; the run still stops.
    }
  }

 private:
  UiQueue& queue_;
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

std::size_t row_index(std::int64_t row_number) {
  return static_cast<std::size_t>(row_number - FIRST_CREATOR_ROW);
}

// The run's file: its table, and what the file was when the run last read or wrote it.
class RunFile {
 public:
  RunFile(const RunRequest& request, const ScrapeSettings& settings)
      : path_(file_to_replace(request.csv_path)),
        path_text_(platform::path_text(request.csv_path)),
        table_(creator_list::load_creator_csv(
            path_, discovery::PROFILE_URL_PREFIX,
            {.bio_link_columns = settings.follow_bio_link, .email_domain_column = settings.check_domains},
            &on_disk_)),
        run_again_(request.run_again) {}

  creator_list::CreatorTable& table() noexcept { return table_; }
  const std::filesystem::path& path() const noexcept { return path_; }
  // How the window knows the run's file in its row messages: as the run was asked to.
  const std::string& path_text() const noexcept { return path_text_; }

  // Saves the whole table after row `index` changed. False, with the line that
  // says why, when another program changed the file since the run last read
  // or wrote it, or holds it open: that row's result is then dropped.
  bool save_row(std::size_t index, RunLog& log) {
    // Formatted at the first save only, so a run that skips every row never pays for it.
    if (document_) {
      document_->replace_row(index, table_.rows[index]);
    } else {
      document_.emplace(table_.header, table_.rows);
    }
    try {
      on_disk_ = creator_list::save_creator_csv(path_, *document_, on_disk_);
    } catch (const platform::FileChangedError&) {
      log.line(file_changed_line(run_again_));
      return false;
    } catch (const platform::FileInUseError&) {
      log.line(file_in_use_line(run_again_));
      return false;
    }
    return true;
  }

 private:
  std::filesystem::path path_;
  std::string path_text_;
  platform::FileVersion on_disk_;  // before the table, whose load fills it in
  creator_list::CreatorTable table_;
  std::optional<creator_list::CsvDocument> document_;
  RunAgainWords run_again_;
};

// What a row's lookup leaves beside the result it stores.
struct LookedUp {
  std::string reason;
  std::string refusal;  // as ProfileReading has it
  // When the pause after the row began: once the profile page was read, so
  // that a link-in-bio page and the domain check fall within the pause.
  Clock::time_point pause_from;
};

// Looks up rows with the run's one HTTP session, and stores what it finds in the table.
class RowLookup {
 public:
  explicit RowLookup(const ScrapeSettings& settings)
      : settings_(settings),
        session_(settings.http),
        lookup_(settings.lookup
                    ? settings.lookup
                    : [&settings](std::string_view link, platform::HttpSession& session) {
                        return discovery::look_up_profile(link, &session, settings.profile_lookup);
                      }) {
    if (settings.check_domains) domains_.emplace(settings.domain_check);
  }

  LookedUp look_up(creator_list::CreatorTable& table, std::size_t index, std::string_view link, RunLog& log) {
    discovery::ProfileReading reading = lookup_(link, session_);
    LookedUp looked_up{{}, std::move(reading.refusal), Clock::now()};
    if (settings_.follow_bio_link) {
      discovery::CreatorResult found = discovery::follow_bio_link(
          std::move(reading.outcome), std::move(reading.bio_link), session_, settings_.bio_link,
          [&log](std::string line) { log.line(std::move(line)); });
      table.rows.set(index, *table.bio_link_index, std::move(found.bio_link));
      table.rows.set(index, *table.email_source_index, std::move(found.email_source));
      reading.outcome = std::move(found.outcome);
    }
    table.rows.set(index, table.email_index, stored_result(reading.outcome));
    if (domains_) {
      // A row without an address may hold the verdict on the one an earlier run found.
      table.rows.set(index, *table.email_domain_index,
                     reading.outcome.kind == discovery::OutcomeKind::address
                         ? stored_email_domain(domains_->check(reading.outcome.address))
                         : std::string());
    }
    looked_up.reason = platform::strip_control_characters(reading.outcome.reason);
    return looked_up;
  }

  bool pauses_from_the_profile() const noexcept { return settings_.follow_bio_link || domains_.has_value(); }

 private:
  const ScrapeSettings& settings_;
  platform::HttpSession session_;
  ProfileLookup lookup_;
  // One per run, so that every domain is asked about once and only in this run.
  std::optional<discovery::MailDomainChecker> domains_;
};

// Rows in a row that the service turned away, and the waits spent on them.
class BlockedRows {
 public:
  void row_looked_up(std::int64_t row_number, const std::string& refusal) {
    if (refusal.empty()) {
      *this = {};
      return;
    }
    if (count_++ == 0) first_row_ = row_number;
    last_row_ = row_number;
    if (std::find(signs_.begin(), signs_.end(), refusal) == signs_.end()) signs_.push_back(refusal);
  }

  bool limiting() const noexcept { return count_ >= BLOCKED_ROWS_BEFORE_BACK_OFF; }
  std::int64_t last_row() const noexcept { return last_row_; }
  std::size_t waits_done() const noexcept { return waits_done_; }
  void waited(std::chrono::milliseconds wait) {
    ++waits_done_;
    waited_ += wait;
  }
  std::chrono::milliseconds waited() const noexcept { return waited_; }

  // "HTTP 429 on rows 14 to 16"
  std::string describe() const {
    std::string signs;
    for (const std::string& sign : signs_) signs += (signs.empty() ? "" : ", ") + sign;
    return signs + " on rows " + std::to_string(first_row_) + " to " + std::to_string(last_row_);
  }

 private:
  int count_ = 0;
  std::int64_t first_row_ = 0;
  std::int64_t last_row_ = 0;
  std::vector<std::string> signs_;
  std::size_t waits_done_ = 0;
  std::chrono::milliseconds waited_{0};
};

constexpr std::string_view CARRY_ON_LATER =
    " Stopped; press Start later to carry on. Rows that ended with \"Error Fetching\" are looked up again.";

// The time a run has left: the mean time of its lookups so far, pause
// included, times the lookups still ahead; known once two are done.
class RemainingTime {
 public:
  RemainingTime(const creator_list::CreatorTable& table, std::int64_t first_row, std::int64_t last_row) {
    // Counted once: only this worker changes the table, one lookup at a time.
    for (std::int64_t row_number = first_row; row_number <= last_row; ++row_number) {
      lookups_ahead_ +=
          creator_list::row_state(table, table.rows[row_index(row_number)]) == creator_list::RowState::to_do
              ? 1
              : 0;
    }
  }

  void lookup_done(Clock::duration took, RunProgress& progress) {
    lookup_time_ += took;
    --lookups_ahead_;
    if (++lookups_done_ >= 2) {
      progress.remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
          lookup_time_ / lookups_done_ * lookups_ahead_);
    }
  }

 private:
  std::int64_t lookups_ahead_ = 0;
  std::int64_t lookups_done_ = 0;
  Clock::duration lookup_time_{};
};

// How the progress line ends for a run that ended this way.
RunProgress::Phase final_phase(RunOutcome outcome) noexcept {
  switch (outcome) {
    case RunOutcome::failed: return RunProgress::Phase::failed;
    case RunOutcome::blocked: return RunProgress::Phase::blocked;
    case RunOutcome::stopped:
    case RunOutcome::not_saved: return RunProgress::Phase::stopped;
    case RunOutcome::finished:
    case RunOutcome::beyond_data: return RunProgress::Phase::finished;
  }
  return RunProgress::Phase::finished;
}

// One row that needs a lookup: announces it, looks it up, stores and saves
// the result. No value when the save could not be made.
std::optional<LookedUp> scrape_row(std::int64_t row_number, RunFile& file, RowLookup& lookup, RunLog& log,
                                   RunProgress& progress) {
  creator_list::CreatorTable& table = file.table();
  const std::size_t index = row_index(row_number);
  const std::string link(platform::trim_white_space(table.rows[index][table.link_index]));
  log.line(row_label(row_number) + "Scraping " +
           platform::strip_control_characters(platform::code_point_prefix(link, LINK_PREVIEW_LENGTH)) +
           "...");
  log.row({file.path_text(), row_number, false, {}, {}, {}, {}});
  LookedUp looked_up = lookup.look_up(table, index, link, log);
  if (!file.save_row(index, log)) return std::nullopt;
  const creator_list::CreatorRows::Row saved = table.rows[index];
  const std::string result(saved[table.email_index]);
  const std::string email_domain =
      table.email_domain_index ? std::string(saved[*table.email_domain_index]) : std::string();
  log.line(" -> Result saved: " + platform::strip_control_characters(result) +
           (email_domain.empty() ? "" : " (" + email_domain + ")"));
  log.row({file.path_text(), row_number, true, result,
           table.email_source_index ? std::string(saved[*table.email_source_index]) : std::string(),
           looked_up.reason, email_domain});
  count_result(progress, result);
  return looked_up;
}

// The service limits requests: waits before `next_row` as the schedule says,
// Stop cutting the wait short. False, with the line that says so, when the
// run is to end instead.
bool back_off(BlockedRows& blocked, std::int64_t next_row, const StopSignal& stop, RunLog& log,
              const WhenBlocked& when_blocked, RunProgress& progress, Clock::time_point started) {
  if (when_blocked.stop) {
    log.line("[!] The service is limiting requests (" + blocked.describe() + ")." +
             std::string(CARRY_ON_LATER));
    return false;
  }
  if (blocked.waits_done() >= when_blocked.waits.size()) {
    log.line("[!] The service is still limiting requests after " + describe_wait(blocked.waited()) +
             " of waiting." + std::string(CARRY_ON_LATER));
    return false;
  }
  const std::chrono::milliseconds wait = when_blocked.waits[blocked.waits_done()];
  log.line("[*] The service is limiting requests (" + blocked.describe() + "). Waiting " +
           describe_wait(wait) + " before row " + std::to_string(next_row) + "; press Stop to end the run.");
  RunProgress waiting = progress;
  waiting.resumes_at = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::system_clock::now() + wait);
  waiting.remaining = waiting.remaining.value_or(std::chrono::milliseconds(0)) + wait;
  log.progress(waiting, started);
  stop.wait_for(wait);
  blocked.waited(wait);
  return true;
}

// A spreadsheet's lock file beside the CSV, by the name the run was given or
// beside the file that name leads to.
void warn_if_open_in_spreadsheet(const std::filesystem::path& requested, const RunFile& file, RunLog& log) {
  std::optional<std::filesystem::path> lock = creator_list::spreadsheet_lock_file(requested);
  if (!lock && file.path() != requested) lock = creator_list::spreadsheet_lock_file(file.path());
  if (lock) log.line(open_in_spreadsheet_line(*lock));
}

// The next row after `row_number` that the run will look up, if any.
std::optional<std::int64_t> next_lookup_row(const creator_list::CreatorTable& table, std::int64_t row_number,
                                            std::int64_t last_row) {
  for (std::int64_t next = row_number + 1; next <= last_row; ++next) {
    if (creator_list::row_state(table, table.rows[row_index(next)]) == creator_list::RowState::to_do)
      return next;
  }
  return std::nullopt;
}

RunOutcome walk_rows(const RunRequest& request, const StopSignal& stop, RunLog& log,
                     const ScrapeSettings& settings, RunProgress& progress, Clock::time_point started) {
  RunFile file(request, settings);
  creator_list::CreatorTable& table = file.table();
  const auto last_creator_row = static_cast<std::int64_t>(table.rows.size()) + 1;
  const std::int64_t first_row = std::max(request.start_row, FIRST_CREATOR_ROW);
  const std::int64_t last_row =
      request.end_row ? std::min(*request.end_row, last_creator_row) : last_creator_row;
  if (first_row > last_row) {
    log.line("[!] Selected start row is beyond the CSV data.");
    return RunOutcome::beyond_data;
  }
  warn_if_open_in_spreadsheet(request.csv_path, file, log);
  log.line("[*] Scraping CSV rows " + std::to_string(first_row) + " through " + std::to_string(last_row) +
           "...");
  progress.first_row = first_row;
  progress.rows_in_range = last_row - first_row + 1;
  RemainingTime remaining(table, first_row, last_row);
  log.progress(progress, started);
  RowLookup lookup(settings);
  BlockedRows blocked;

  RunOutcome outcome = RunOutcome::finished;
  for (std::int64_t row_number = first_row; row_number <= last_row; ++row_number) {
    if (stop.stop_requested()) {
      log.line("[*] Scraping stopped.");
      log.line(stopped_line(row_number, last_row - row_number + 1, request.run_again));
      outcome = RunOutcome::stopped;
      break;
    }
    const creator_list::CreatorRows::Row row = table.rows[row_index(row_number)];
    switch (creator_list::row_state(table, row)) {
      case creator_list::RowState::no_link:
        log.line(row_label(row_number) + "No profile URL; skipping.");
        break;
      case creator_list::RowState::done:
        log.line(row_label(row_number) + "Already processed (" +
                 platform::strip_control_characters(platform::trim_white_space(row[table.email_index])) +
                 "), skipping.");
        break;
      case creator_list::RowState::to_do: {
        const Clock::time_point lookup_started = Clock::now();
        const std::optional<LookedUp> looked_up = scrape_row(row_number, file, lookup, log, progress);
        if (!looked_up) return RunOutcome::not_saved;
        const Clock::time_point pause_from =
            lookup.pauses_from_the_profile() ? looked_up->pause_from : Clock::now();
        stop.wait_for(std::max(pause_from + settings.row_pause - Clock::now(), Clock::duration::zero()));
        remaining.lookup_done(Clock::now() - lookup_started, progress);
        blocked.row_looked_up(row_number, looked_up->refusal);
        break;
      }
    }
    ++progress.rows_passed;
    if (blocked.limiting() && blocked.last_row() == row_number) {
      const std::optional<std::int64_t> next_row = next_lookup_row(table, row_number, last_row);
      if (next_row && !back_off(blocked, *next_row, stop, log, settings.when_blocked, progress, started)) {
        outcome = RunOutcome::blocked;
        break;
      }
    }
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

std::string file_changed_line(const RunAgainWords& words) {
  return "[!] The CSV was changed by another program during the run. Stopped without saving, so those "
         "changes are kept. " +
         capitalized(words.resume) + " to continue.";
}

std::string file_in_use_line(const RunAgainWords& words) {
  return "[!] The CSV is open in another program (for example a spreadsheet). Close it and " +
         std::string(words.resume) + " to resume.";
}

std::string stopped_line(std::int64_t next_row, std::int64_t rows_left, const RunAgainWords& words) {
  const std::string left = rows_left == 1 ? "1 row of the range is left"
                                          : std::to_string(rows_left) + " rows of the range are left";
  return "[*] Stopped before row " + std::to_string(next_row) + ": " + left + ". " +
         capitalized(words.resume) + " to carry on.";
}

std::string open_in_spreadsheet_line(const std::filesystem::path& lock_file) {
  return "[!] The CSV is open in a spreadsheet (" +
         platform::strip_control_characters(platform::path_text(lock_file.filename())) +
         "). Close it there without saving, or its next save will overwrite the results.";
}

RunOutcome process_csv(RunRequest request, StopSignal& stop, UiQueue& ui_queue,
                       const ScrapeSettings& settings) noexcept {
  RunLog log(ui_queue);
  RunOutcome outcome = RunOutcome::failed;
  RunProgress progress;
  const Clock::time_point started = Clock::now();
  {
    // Said by the run, so that every front end shows Stop alike and in its
    // place among the run's lines; gone before RunFinished.
    const StopSignal::Hook announce_stop(stop, [&log] { log.announce_stop(); });
    try {
      try {
        outcome = platform::within_operation(
            "process_csv", [&] { return walk_rows(request, stop, log, settings, progress, started); });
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
  }
  progress.phase = final_phase(outcome);
  progress.remaining.reset();
  try {
    log.progress(progress, started);
  } catch (...) {
    // Only the figures are lost; the run still ends below.
  }
  // Before RunFinished: a Start that follows it at once must find the file free.
  request.lock.release();
  ui_queue.put(RunFinished{});
  return outcome;
}

}  // namespace pellmoor::runs
