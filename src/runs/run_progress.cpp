/*
 * Puts the state of a scrape run into words and into a fraction for display. describe_run_progress
 * joins the row counts and result counts with a closing phrase from ending, which depends on the
 * phase and takes its times from format_duration. describe_run_end gives a shorter summary. The
 * functions read a RunProgress and change nothing, so they can be called at any point of a run.
 */
#include "runs/run_progress.h"

#include <algorithm>

#include "platform/number_format.h"
#include "platform/system.h"

namespace pellmoor::runs {
namespace {

using Phase = RunProgress::Phase;

// std::string has no operator+ for a string_view before C++26, hence the std::string(SEPARATOR) in
// the sums below; += takes it as it is.
constexpr std::string_view SEPARATOR = " \u00B7 ";

std::string count_of(std::int64_t count, std::string_view one, std::string_view many) {
  // A negative count becomes 0 first, since the cast alone would turn -1 into a huge number.
  const auto counted = static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0));
  return platform::group_thousands(counted) + " " + std::string(platform::noun_for(counted, one, many));
}

std::string ending(const RunProgress& progress) {
  switch (progress.phase) {
    case Phase::running: break;
    case Phase::finished: return "done in " + format_duration(progress.elapsed);
    case Phase::stopped: return "stopped after " + format_duration(progress.elapsed);
    case Phase::blocked: return "blocked after " + format_duration(progress.elapsed);
    case Phase::failed: return "failed after " + format_duration(progress.elapsed);
  }
  // A running phase arrives here. With a resume time of 14:05 and 12 minutes remaining it reads
  // "waiting · resumes at 14:05 · about 12 min left"; with neither value set it is empty.
  std::string waiting;
  if (progress.resumes_at) {
    waiting =
        "waiting" + std::string(SEPARATOR) + "resumes at " +
        platform::format_local_time(std::chrono::system_clock::to_time_t(*progress.resumes_at), "%H:%M");
  }
  if (!progress.remaining) return waiting;
  if (!waiting.empty()) waiting += SEPARATOR;
  if (*progress.remaining < std::chrono::minutes(1)) return waiting + "less than a minute left";
  return waiting + "about " + format_duration(*progress.remaining) + " left";
}

}  // namespace

std::string format_duration(std::chrono::milliseconds duration) {
  using std::chrono::duration_cast;
  if (duration < std::chrono::minutes(1)) {
    return std::to_string(duration_cast<std::chrono::seconds>(duration).count()) + " s";
  }
  // Adding 30 seconds rounds to the nearest minute: 89 s gives "1 min" and 90 s "2 min". Rounding
  // comes before the split into hours, so 3,599 s reads "1 h" and not "60 min". Below a minute,
  // seconds are cut off instead.
  const auto minutes = duration_cast<std::chrono::minutes>(duration + std::chrono::seconds(30)).count();
  if (minutes < 60) return std::to_string(minutes) + " min";
  const std::string hours = std::to_string(minutes / 60) + " h";
  return minutes % 60 == 0 ? hours : hours + " " + std::to_string(minutes % 60) + " min";
}

std::string describe_run_progress(const RunProgress& progress) {
  std::string line;
  if (progress.rows_in_range > 0) {
    line = platform::group_thousands(static_cast<std::uint64_t>(progress.rows_passed)) + " of " +
           count_of(progress.rows_in_range, "row", "rows") + " done";
    if (progress.phase == Phase::running && progress.rows_passed < progress.rows_in_range) {
      // With first_row 2 and 3 rows passed, rows 2 to 4 are behind and row 5 is next. The
      // condition keeps this from naming a row beyond the range.
      line += std::string(SEPARATOR) + "row " + std::to_string(progress.first_row + progress.rows_passed) +
              " next";
    }
    line += std::string(SEPARATOR) + count_of(progress.emails, "email", "emails");
    line += std::string(SEPARATOR) + count_of(progress.need_log_in, "need log in", "need log in");
    line += std::string(SEPARATOR) + count_of(progress.errors, "error", "errors");
  } else if (progress.phase == Phase::finished) {
    line = "No rows to scrape in this range";
  }
  const std::string end = ending(progress);
  // Either half may be empty, and the separator goes in just when both have text.
  if (end.empty()) return line;
  return line.empty() ? end : line + std::string(SEPARATOR) + end;
}

std::string describe_run_end(const RunProgress& progress) {
  std::string_view end = "stopped";
  if (progress.phase == Phase::finished) end = "done";
  if (progress.phase == Phase::failed) end = "failed";
  return count_of(progress.rows_passed, "row", "rows") + " " + std::string(end) + std::string(SEPARATOR) +
         count_of(progress.emails, "e-mail", "e-mails") + std::string(SEPARATOR) +
         count_of(progress.errors, "error", "errors");
}

double progress_fraction(const RunProgress& progress) noexcept {
  // An empty range would divide by zero; it counts as complete once the run has finished and as
  // not begun until then.
  if (progress.rows_in_range <= 0) return progress.phase == Phase::finished ? 1.0 : 0.0;
  // 3 rows of 4 give 0.75; the clamp holds the result in range when the counts disagree.
  return std::clamp(static_cast<double>(progress.rows_passed) / static_cast<double>(progress.rows_in_range),
                    0.0, 1.0);
}

}  // namespace pellmoor::runs
