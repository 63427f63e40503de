/*
 * Turns hand-filled RunProgress values into text and compares whole strings, so wording,
 * separators, plurals, rounding and digit grouping are each pinned to the letter. No run is
 * started: figures() fills the struct, and the tests hand it to describe_run_progress for the live
 * line, describe_run_end for the desktop notice and progress_fraction for the share done. The
 * phase decides how a line ends and whether a next row is named. The last test covers a
 * neighbouring piece, the option text that says what a run does when the service blocks it.
 */
#include "runs/run_progress.h"

#include <gtest/gtest.h>

#include <ctime>

#include "runs/when_blocked.h"

namespace pellmoor::runs {
namespace {

using Phase = RunProgress::Phase;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// The five counts share one type, so swapped arguments still compile; their order is range,
// passed, emails, need log in, errors. The first row is set to 2, the row below the header, and a
// test that needs another one changes it afterwards. Fields not set here, such as resumes_at, keep
// their defaults.
RunProgress figures(Phase phase, std::int64_t in_range, std::int64_t passed, std::int64_t emails,
                    std::int64_t need_log_in, std::int64_t errors, milliseconds elapsed,
                    std::optional<milliseconds> remaining = std::nullopt) {
  RunProgress progress;
  progress.phase = phase;
  progress.first_row = 2;
  progress.rows_in_range = in_range;
  progress.rows_passed = passed;
  progress.emails = emails;
  progress.need_log_in = need_log_in;
  progress.errors = errors;
  progress.elapsed = elapsed;
  progress.remaining = remaining;
  return progress;
}

// Counts are grouped as in every label; the next row is a CSV row number, as
// the log writes it.
TEST(RunProgressTest, LineDuringAndAfterARun) {
  // With 3 rows passed the next row is 40 + 3 = 43. Counting from the top of the file instead
  // would give 5, so this case shows that the number starts from the range's first row.
  RunProgress from_row_40 = figures(Phase::running, 10, 3, 0, 0, 0, seconds(9));
  from_row_40.first_row = 40;
  // The next row is first_row plus rows_passed: 2 + 13 = 15, and 2 + 1,233 = 1235, which has no
  // comma although the counts do. That part is dropped once the range is passed or the run has
  // ended. Without an estimate there is no time left to show; 20 seconds become "less than a
  // minute", and 125 minutes "2 h 5 min".
  const struct {
    RunProgress progress;
    std::string line;
  } cases[] = {
      {figures(Phase::running, 340, 13, 5, 2, 1, minutes(3), minutes(12)),
       "13 of 340 rows done \u00B7 row 15 next \u00B7 5 emails \u00B7 2 need log in \u00B7 1 error \u00B7 "
       "about 12 min left"},
      {figures(Phase::running, 340, 0, 0, 0, 0, seconds(0)),
       "0 of 340 rows done \u00B7 row 2 next \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors"},
      {from_row_40,
       "3 of 10 rows done \u00B7 row 43 next \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors"},
      {figures(Phase::running, 12345, 1233, 1000, 0, 2, minutes(1), seconds(20)),
       "1,233 of 12,345 rows done \u00B7 row 1235 next \u00B7 1,000 emails \u00B7 0 need log in \u00B7 2 "
       "errors "
       "\u00B7 less than a minute left"},
      {figures(Phase::running, 5000, 10, 0, 0, 0, minutes(1), minutes(125)),
       "10 of 5,000 rows done \u00B7 row 12 next \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 "
       "about 2 h 5 min left"},
      // The range is passed; the run has yet to say how it ended.
      {figures(Phase::running, 3, 3, 1, 0, 0, seconds(5)),
       "3 of 3 rows done \u00B7 1 email \u00B7 0 need log in \u00B7 0 errors"},
      {figures(Phase::finished, 340, 340, 200, 20, 3, minutes(42)),
       "340 of 340 rows done \u00B7 200 emails \u00B7 20 need log in \u00B7 3 errors \u00B7 done in 42 min"},
      // Stopped during its 8th row, which completed: the count goes on from 7, never back.
      {figures(Phase::running, 340, 7, 3, 1, 0, minutes(1)),
       "7 of 340 rows done \u00B7 row 9 next \u00B7 3 emails \u00B7 1 need log in \u00B7 0 errors"},
      {figures(Phase::stopped, 340, 8, 4, 1, 0, minutes(1)),
       "8 of 340 rows done \u00B7 4 emails \u00B7 1 need log in \u00B7 0 errors \u00B7 stopped after 1 min"},
      {figures(Phase::failed, 1, 0, 0, 0, 0, seconds(3)),
       "0 of 1 row done \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 failed after 3 s"},
      {figures(Phase::failed, 0, 0, 0, 0, 0, seconds(70)), "failed after 1 min"},
      {figures(Phase::finished, 0, 0, 0, 0, 0, milliseconds(5)),
       "No rows to scrape in this range \u00B7 done in 0 s"},
  };
  for (const auto& item : cases) EXPECT_EQ(describe_run_progress(item.progress), item.line);
}

// A blocked run ended as Stop would have ended it; counts of one take the singular.
TEST(RunProgressTest, LineForTheDesktopNoticeAtTheEnd) {
  // The notice leaves out the size of the range, the log-in count and the time, so a run stopped
  // after 1 of 340 rows reads "1 row stopped". It writes "e-mails" where the progress line writes
  // "emails": the two texts are compared separately and must not be merged.
  const struct {
    RunProgress progress;
    std::string line;
  } cases[] = {
      {figures(Phase::finished, 2000, 2000, 312, 40, 14, minutes(52)),
       "2,000 rows done \u00B7 312 e-mails \u00B7 14 errors"},
      {figures(Phase::stopped, 340, 1, 1, 0, 1, seconds(4)), "1 row stopped \u00B7 1 e-mail \u00B7 1 error"},
      {figures(Phase::blocked, 40, 19, 3, 0, 6, minutes(52)),
       "19 rows stopped \u00B7 3 e-mails \u00B7 6 errors"},
      {figures(Phase::failed, 1, 0, 0, 0, 0, seconds(3)), "0 rows failed \u00B7 0 e-mails \u00B7 0 errors"},
  };
  for (const auto& item : cases) EXPECT_EQ(describe_run_end(item.progress), item.line);
}

// Below a minute the seconds are cut off, so 59,999 ms is 59 s and "60 s" cannot appear. From a
// minute on the value is rounded to the nearest minute, halves upward: 89 s gives 1, 90 s gives 2,
// and 61 min 40 s gives 62, shown as "1 h 2 min". A whole hour drops its minutes.
TEST(RunProgressTest, DurationsInSecondsMinutesOrHours) {
  EXPECT_EQ(format_duration(milliseconds(59'999)), "59 s");
  EXPECT_EQ(format_duration(seconds(89)), "1 min");
  EXPECT_EQ(format_duration(seconds(90)), "2 min");
  EXPECT_EQ(format_duration(minutes(60)), "1 h");
  EXPECT_EQ(format_duration(minutes(61) + seconds(40)), "1 h 2 min");
}

// An empty range has no quotient, since 0 / 0 is not a number, so there the phase decides: a
// finished run counts as full, a running or failed one as nothing done.
TEST(RunProgressTest, FractionOfTheRange) {
  EXPECT_DOUBLE_EQ(progress_fraction(figures(Phase::running, 4, 1, 0, 0, 0, {})), 0.25);
  EXPECT_DOUBLE_EQ(progress_fraction(figures(Phase::running, 0, 0, 0, 0, 0, {})), 0.0);
  EXPECT_DOUBLE_EQ(progress_fraction(figures(Phase::failed, 0, 0, 0, 0, 0, {})), 0.0);
  EXPECT_DOUBLE_EQ(progress_fraction(figures(Phase::finished, 0, 0, 0, 0, 0, {})), 1.0);
}

// A wait for the service's limit shows when the run goes on, with a time left that includes it.
TEST(RunProgressTest, LineDuringAWaitAndAfterABlockedRun) {
  RunProgress waiting = figures(Phase::running, 40, 16, 3, 0, 3, minutes(2), minutes(9));
  std::tm resume{};
  // std::tm counts years from 1900 and months from 0, so these fields mean 2 May 2024. mktime
  // reads them as local time, which lets the expected 14:05 hold in whatever time zone the test
  // runs.
  resume.tm_year = 124;
  resume.tm_mon = 4;
  resume.tm_mday = 2;
  resume.tm_hour = 14;
  resume.tm_min = 5;
  // A negative value makes mktime find out for itself whether summer time applies on that day; 0
  // would shift the result by an hour in zones where it does.
  resume.tm_isdst = -1;
  waiting.resumes_at = std::chrono::system_clock::from_time_t(std::mktime(&resume));
  EXPECT_EQ(
      describe_run_progress(waiting),
      "16 of 40 rows done \u00B7 row 18 next \u00B7 3 emails \u00B7 0 need log in \u00B7 3 errors \u00B7 "
      "waiting \u00B7 resumes at 14:05 \u00B7 about 9 min left");
  // 21 rows of the range are left here, yet no next row is named, because a blocked run has ended.
  EXPECT_EQ(
      describe_run_progress(figures(Phase::blocked, 40, 19, 3, 0, 6, minutes(52))),
      "19 of 40 rows done \u00B7 3 emails \u00B7 0 need log in \u00B7 6 errors \u00B7 blocked after 52 min");
}

TEST(WhenBlockedTest, ParsesTheOptionsValues) {
  using std::chrono::hours;
  // Waits take the units s and m in lower case, each at most a day: 1440m and 86400s are both 24
  // hours and pass, 1441m does not. One bad part, such as the empty one after the comma in "2s,",
  // rejects the whole text instead of shortening the list.
  const struct {
    const char* text;
    std::optional<WhenBlocked> expected;
  } cases[] = {
      {"wait", WhenBlocked{}},
      {"stop", WhenBlocked{.stop = true, .waits = {}}},
      {"wait:2s,3s", WhenBlocked{.stop = false, .waits = {seconds(2), seconds(3)}}},
      {"wait:1m", WhenBlocked{.stop = false, .waits = {minutes(1)}}},
      {"wait:1440m,86400s", WhenBlocked{.stop = false, .waits = {hours(24), hours(24)}}},
      {"wait:", std::nullopt},
      {"wait:2", std::nullopt},
      {"wait:2h", std::nullopt},
      {"wait:2s,", std::nullopt},
      {"wait:-2s", std::nullopt},
      {"wait:1441m", std::nullopt},
      {"Wait", std::nullopt},
  };
  for (const auto& item : cases) EXPECT_EQ(parse_when_blocked(item.text), item.expected) << item.text;
  EXPECT_EQ(describe_wait(minutes(5)), "5 minutes");
  EXPECT_EQ(describe_wait(minutes(1)), "1 minute");
  // A wait is named exactly: 90 seconds stay seconds, where format_duration would round them to 2
  // min.
  EXPECT_EQ(describe_wait(seconds(90)), "90 seconds");
  EXPECT_EQ(describe_wait(seconds(1)), "1 second");
}

}  // namespace
}  // namespace pellmoor::runs
