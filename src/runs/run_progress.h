#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pellmoor::runs {

// How far a scrape run has come; the worker sends one after each row and a
// last one when it ends.
struct RunProgress {
  // blocked: ended because the service kept limiting requests.
  enum class Phase { running, finished, stopped, blocked, failed };
  Phase phase = Phase::running;
  std::int64_t first_row = 0;  // the CSV row number that the range begins at
  std::int64_t rows_in_range = 0;
  std::int64_t rows_passed = 0;  // looked up or skipped
  // Results this run has stored, by kind.
  std::int64_t emails = 0;
  std::int64_t no_email = 0;
  std::int64_t need_log_in = 0;
  std::int64_t errors = 0;
  std::chrono::milliseconds elapsed{0};
  // Known once two rows have been looked up: their mean time, lookup and pause,
  // times the lookups still ahead in the range.
  std::optional<std::chrono::milliseconds> remaining;
  // While the run waits for the service to lift its limit: when it goes on.
  // The remaining time then includes the wait.
  std::optional<std::chrono::system_clock::time_point> resumes_at;
  bool operator==(const RunProgress&) const = default;
};

// One line for people: "13 of 340 rows done · row 16 next · 5 emails · 2 need
// log in · 1 error · about 12 min left" during a run, the next row by its CSV
// row number as the log gives it, with "waiting · resumes at 14:05" before the
// time left during a wait; the same counts and the run's duration after it.
// Counts only grow, so the line never goes back.
std::string describe_run_progress(const RunProgress& progress);

// The run's end in one line for a desktop notice: "2,000 rows done · 312
// e-mails · 14 errors", with "stopped" or "failed" in place of "done"; a run
// that the service's limits ended counts as stopped.
std::string describe_run_end(const RunProgress& progress);

// Share of the range passed, from 0 to 1.
double progress_fraction(const RunProgress& progress) noexcept;

// "12 s", "42 min", "2 h 5 min".
std::string format_duration(std::chrono::milliseconds duration);

}  // namespace pellmoor::runs
