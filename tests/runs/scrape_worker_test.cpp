/*
 * Drives process_csv over small CSV lists in a scratch folder and compares the log lines, progress
 * figures, row updates, stored cells and outcome with what a run must give. Most tests replace the
 * profile lookup by a function that notes the link, calls a hook and then answers from a table, so
 * the hook can press Stop, change the list or take the time at an exact point of a row. The
 * fixture's `run` works on the test's own thread and sorts the queue's messages after the worker
 * has returned; tests about timing between threads start process_csv themselves. Tests of real
 * fetching leave the lookup at its default and point the settings at a local HTTPS site. The
 * list's path and the lookup must be in place before a run starts, and the noted links pile up
 * over several runs until a test clears them.
 */
#include "runs/scrape_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "creator_list/creator_csv.h"
#include "creator_list/csv_reader.h"
#include "creator_list/run_lock.h"
#include "discovery/discovery_settings.h"
#include "discovery/profile_pages.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/overloaded.h"
#include "platform/system.h"
#include "platform/unicode.h"
#include "support/scoped_environment.h"
#include "support/stored_outcome.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"
#include "support/test_site.h"

namespace pellmoor::runs {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::ScopedEnvironment;
using pellmoor::test_support::TemporaryDirectory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

// A row that holds just a username is looked up under this prefix plus the name, without a leading
// "@": "@mira" becomes PREFIX + "mira".
const std::string PREFIX(discovery::PROFILE_URL_PREFIX);
// The newline belongs to this one log line, so it is matched as a single element. It closes the
// log of a run that finished, was stopped or was blocked. A failed run, a run that could not save
// and a start row beyond the data end without it.
const std::string FINISHED = "\n[\u2714] Finished processing the selected CSV rows!";
// Queued when Stop is requested and not at the row boundary, so its place in the log follows the
// moment: ahead of the range line if the stop came before the run, or between a row's "Scraping"
// line and its result if it came during the lookup.
const std::string STOPPING = "[*] Stopping scraper... Finishing current row.";
// Queued at the row boundary where a stopped run gives up the rest of the range. A stop during the
// range's last row leaves nothing to give up, and then this line is absent.
const std::string STOPPED = "[*] Scraping stopped.";
// Fits lists of two data rows. The header is row 1, so the data are rows 2 and 3, and a stop while
// row 2 is in progress leaves one row.
const std::string STOPPED_BEFORE_LAST_ROW =
    "[*] Stopped before row 3: 1 row of the range is left. Press Start to carry on.";

// An IoError as the run reports it, in the system's own words.
std::string io_error(int error_number) {
  // Error number 2 gives "IoError(2, ", the quoted system message and ")". Asking the system for
  // the message keeps the expectation right on platforms that word it differently.
  return "IoError(" + std::to_string(error_number) + ", " +
         platform::quoted_literal(platform::system_error_message(error_number)) + ")";
}

// The error log's lines end as the system's text files do.
std::string log_text(const std::string& text) {
  // The log is compared by its raw bytes, so expected text needs the platform's line ending: where
  // that is "\r\n", "a\nb" has to be looked for as "a\r\nb". The conditional expression is used
  // for its effect; one of its two appends runs for each character.
  std::string converted;
  for (const char c : text) c == '\n' ? converted += platform::text_line_ending() : converted += c;
  return converted;
}

// The short pause keeps tests with many rows quick, and the other settings stay at their defaults.
// Tests that measure the pause set a longer one of their own.
ScrapeSettings quick_settings() {
  ScrapeSettings settings;
  settings.row_pause = std::chrono::milliseconds(1);
  return settings;
}

// GoogleTest builds a new fixture for each test, so folder, settings and recorded lookups start
// fresh there. They do not start fresh between two runs, or two rounds of a loop, inside one test.
class ScrapeWorkerTest : public ::testing::Test {
 protected:
  // The error log and the run locks go to the scratch folder, whichever system's variable names it.
  ScrapeWorkerTest() {
    // Both variables are set on every platform, whichever one is read there. The "data" folder
    // itself is not created here, so tests can take its absence after a run as proof that no error
    // record was written.
    environment_.set("XDG_DATA_HOME", (directory_.path() / "data").string());
    environment_.set("APPDATA", platform::path_text(directory_.path() / "data"));
  }

  // Runs the worker to its end and returns the log lines it queued; the last
  // message must be the one RunFinished.
  Lines run(std::int64_t start_row, std::optional<std::int64_t> end_row, bool stopped = false) {
    // A stop_source that was stopped once cannot be reset, so every run gets a new one. Hooks
    // reach it through the member `stop_` and therefore stop the current run, not an earlier one.
    stop_ = std::stop_source();
    if (stopped) stop_.request_stop();
    // process_csv returns before the queue is read, so an empty queue below means that the run has
    // no more to say, and no waiting is needed.
    UiQueue queue;
    // Row numbers are those of the CSV with its header as row 1, so 2 is the first data row.
    // Without an end row the run goes on to the last one.
    outcome_ = process_csv({csv_, start_row, end_row}, stop_.get_token(), queue, settings_);
    Lines lines;
    // Progress and row updates describe the latest run, but `looked_up_` is left alone. A test
    // that runs twice and counts lookups has to clear it in between.
    progress_.clear();
    rows_.clear();
    int finished = 0;
    while (auto message = queue.try_take()) {
      // The count is still 0 when the first RunFinished arrives, so that message passes here.
      // Whatever follows it fails, a second RunFinished included.
      EXPECT_EQ(finished, 0) << "message after RunFinished";
      // std::visit needs a handler for each alternative, so a message type added to the queue has
      // to be given one here before the test compiles.
      std::visit(platform::Overloaded{[&](const platform::LogLine& line) { lines.push_back(line.text); },
                                      [&](const RunProgress& figures) { progress_.push_back(figures); },
                                      [&](const RowUpdate& update) { rows_.push_back(update); },
                                      [&](const RunFinished&) { ++finished; }},
                 *message);
    }
    EXPECT_EQ(finished, 1);
    return lines;
  }

  // A lookup that answers from `results` by the part after "@" and records each call.
  void answer_with(std::map<std::string, std::string> results) {
    // The name is what follows the last "@" of the link: PREFIX + "mira" asks the table for
    // "mira". `at` throws for a name that is not in the table, so an unexpected lookup cannot pass
    // unnoticed as an empty answer. The link is recorded before the hook runs, so inside the hook
    // `looked_up_.size()` already counts the current lookup. The hook is read at call time and may
    // be set after this method was called.
    settings_.lookup = [this, results = std::move(results)](std::string_view link, platform::HttpSession&) {
      looked_up_.emplace_back(link);
      if (on_lookup_) on_lookup_(link);
      return discovery::ProfileReading{
          test_support::outcome_stored_as(results.at(std::string(link.substr(link.rfind('@') + 1)))), {}, {}};
    };
  }

  // Loads the list from disk the way the next run would and returns the result cell of each data
  // row in order, with an empty string for a row that has no result yet. The cells are copied into
  // strings so that they outlive the loaded table.
  std::vector<std::string> stored_results() const {
    const auto table = creator_list::load_creator_csv(csv_, PREFIX);
    std::vector<std::string> results;
    for (const auto row : table.rows) results.emplace_back(row[table.email_index]);
    return results;
  }

  // Declared first and so destroyed last: the environment, which names a path in this folder, goes
  // before it.
  TemporaryDirectory directory_;
  ScopedEnvironment environment_;
  // Set by each test before it runs the worker. The hooks and `stored_results` read it too, so
  // changing it moves them to the new list as well.
  std::filesystem::path csv_;
  ScrapeSettings settings_ = quick_settings();
  std::stop_source stop_;
  RunOutcome outcome_ = RunOutcome::failed;
  std::vector<std::string> looked_up_;
  // Runs inside the lookup, on whichever thread runs process_csv. While it is empty, the lookup
  // skips it.
  std::function<void(std::string_view)> on_lookup_;
  std::vector<RunProgress> progress_;
  std::vector<RowUpdate> rows_;
};

TEST_F(ScrapeWorkerTest, ResultsOfEveryKindAreSavedRowByRow) {
  // These are rows 2 to 6. Row 3 holds only white space as its username, which gives no profile
  // URL, so it is skipped without a lookup, a pause or a save.
  csv_ = directory_.write("creators.csv", "Username,Followers\n@mira,10\n \t\nkim,5\nlee,1\nnoemail,2\n");
  answer_with(
      {{"mira", "mira@mail.co"}, {"kim", "-"}, {"lee", "Need Log In"}, {"noemail", "Error Fetching"}});
  // Every save replaces the whole file: at each lookup it holds all results so far.
  on_lookup_ = [this](std::string_view) {
    // Nothing has been saved at the first lookup, and the file on disk does not have the result
    // column yet, so the checks begin with the second one.
    if (looked_up_.size() == 1) return;
    const auto table = creator_list::load_creator_csv(csv_, PREFIX);
    EXPECT_EQ(table.header.back(), "Email Scraping");
    const auto saved = std::count_if(table.rows.begin(), table.rows.end(),
                                     [&](const auto& row) { return !row[table.email_index].empty(); });
    // At kim's lookup two links are recorded and one result is on disk, although kim is in the
    // third data row: the skipped row between them wrote nothing.
    EXPECT_EQ(static_cast<std::size_t>(saved), looked_up_.size() - 1);
  };
  settings_.row_pause = std::chrono::milliseconds(40);
  const auto started = std::chrono::steady_clock::now();
  const Lines lines = run(2, std::nullopt);
  // Rows 2, 4, 5 and 6 are looked up and the pause is 40 ms, so the run takes at least 4 * 40 =
  // 160 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(160));  // one pause per lookup

  EXPECT_EQ(outcome_, RunOutcome::finished);
  EXPECT_THAT(lines, ElementsAre("[*] Scraping CSV rows 2 through 6...",  //
                                 "Row 2: Scraping " + PREFIX + "mira...", " -> Result saved: mira@mail.co",
                                 "Row 3: No profile URL; skipping.",                             //
                                 "Row 4: Scraping " + PREFIX + "kim...", " -> Result saved: -",  //
                                 "Row 5: Scraping " + PREFIX + "lee...", " -> Result saved: Need Log In",
                                 "Row 6: Scraping " + PREFIX + "noemail...",
                                 " -> Result saved: Error Fetching", FINISHED));
  EXPECT_THAT(stored_results(), ElementsAre("mira@mail.co", "", "-", "Need Log In", "Error Fetching"));
  // Each looked-up row is announced, then reported with what was saved.
  const std::string path = platform::path_text(csv_);
  // Four looked-up rows give two updates each, eight in all, and the skipped row 3 gives none.
  EXPECT_THAT(
      rows_,
      ElementsAre(
          RowUpdate{path, 2, false, "", "", "", ""}, RowUpdate{path, 2, true, "mira@mail.co", "", "", ""},
          RowUpdate{path, 4, false, "", "", "", ""}, RowUpdate{path, 4, true, "-", "", "", ""},
          RowUpdate{path, 5, false, "", "", "", ""}, RowUpdate{path, 5, true, "Need Log In", "", "", ""},
          RowUpdate{path, 6, false, "", "", "", ""}, RowUpdate{path, 6, true, "Error Fetching", "", "", ""}));

  // Progress after the range line, after each of the five rows, and at the end.
  ASSERT_EQ(progress_.size(), 7U);
  // Entry i is the state after i rows, so i = 2 comes after the skipped row 3, when just one
  // lookup has been timed, and i = 3 comes after row 4.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(progress_[i].phase, RunProgress::Phase::running);
    EXPECT_EQ(progress_[i].rows_in_range, 5);
    EXPECT_EQ(progress_[i].rows_passed, static_cast<std::int64_t>(i));
    // The estimate needs two lookups: rows 2 and 4 (row 3 was skipped).
    EXPECT_EQ(progress_[i].remaining.has_value(), i >= 3) << i;
  }
  // Rows 5 and 6 are still to be looked up at this point, so the estimate cannot be below their
  // two pauses, 80 ms here.
  EXPECT_GE(*progress_[3].remaining, 2 * settings_.row_pause);  // two lookups still ahead
  const RunProgress& last = progress_.back();
  EXPECT_EQ(last.phase, RunProgress::Phase::finished);
  EXPECT_EQ(last.rows_passed, 5);
  // One row of each kind: an address, "-", "Need Log In" and "Error Fetching". The skipped row
  // counts under none of them, though it is one of the five rows passed.
  EXPECT_EQ(std::tie(last.emails, last.no_email, last.need_log_in, last.errors), std::make_tuple(1, 1, 1, 1));
  EXPECT_FALSE(last.remaining.has_value());
  EXPECT_GE(last.elapsed, 4 * settings_.row_pause);
  // A save writes a byte order mark and "\r\n" line ends, whatever the list had before.
  // Profile_URL is added because the list has usernames but no links, and the result column goes
  // last.
  EXPECT_THAT(file_bytes(csv_), StartsWith("\xEF\xBB\xBFUsername,Followers,Profile_URL,Email Scraping\r\n"));
}

TEST_F(ScrapeWorkerTest, ResumedRunSkipsFinalResultsAndRetriesErrors) {
  // A stored result is final unless it begins with "Error" once the spaces around it are ignored,
  // so " Errors " is tried again. The comparison minds the case, so "error: lower case" stays. Row
  // 8 has an empty cell and is looked up for the first time.
  csv_ = directory_.write(
      "creators.csv",
      "Username,Email\n"
      "a,a@mail.co\nb,-\nc,Need Log In\nd,Error Fetching\ne, Errors \nf,error: lower case\ng,\n");
  answer_with({{"d", "d@mail.co"}, {"e", "-"}, {"g", "Need Log In"}});
  const Lines lines = run(2, std::nullopt);
  EXPECT_THAT(looked_up_, ElementsAre(PREFIX + "d", PREFIX + "e", PREFIX + "g"));
  EXPECT_EQ(lines[1], "Row 2: Already processed (a@mail.co), skipping.");
  EXPECT_EQ(lines[3], "Row 4: Already processed (Need Log In), skipping.");
  EXPECT_EQ(lines[8], "Row 7: Already processed (error: lower case), skipping.");
  EXPECT_THAT(stored_results(), ElementsAre("a@mail.co", "-", "Need Log In", "d@mail.co", "-",
                                            "error: lower case", "Need Log In"));
}

TEST_F(ScrapeWorkerTest, RunWithEveryRowSkippedLeavesTheFileUntouched) {
  // The content has no byte order mark, and its lines end in "\n". A save would change both, so
  // equal bytes afterwards show that none took place. Row 2 has a final result and row 3 has no
  // link.
  const std::string content = "Link,Email Scraping\nhttps://x.test/@a,a@mail.co\n,\n";
  csv_ = directory_.write("creators.csv", content);
  // With an empty table a lookup would throw, so the run also has to get by without one.
  answer_with({});
  run(2, std::nullopt);
  EXPECT_EQ(file_bytes(csv_), content);
}

TEST_F(ScrapeWorkerTest, LongLinksAreShownByTheirFirst45CodePoints) {
  const std::string long_link =
      "https://x.test/@" + std::string(20, 'a') + "\xC3\xA9\xC3\xA9" + std::string(22, 'b');
  csv_ = directory_.write("creators.csv", "Link\n" + long_link + "\nhttps://x.test/@c\n");
  answer_with({{std::string(20, 'a') + "\xC3\xA9\xC3\xA9" + std::string(22, 'b'), "-"}, {"c", "-"}});
  const Lines lines = run(2, std::nullopt);
  EXPECT_EQ(lines[1], "Row 2: Scraping https://x.test/@" + std::string(20, 'a') + "\xC3\xA9\xC3\xA9" +
                          std::string(7, 'b') + "...");
  // The dots follow a link that was shown whole too, so they are no sign of a cut.
  EXPECT_EQ(lines[3], "Row 3: Scraping https://x.test/@c...");
}

TEST_F(ScrapeWorkerTest, StopEndsTheRunAtTheNextRowBoundary) {
  // A stop during the lookup of row 3 still saves row 3 and names row 4 as the next one. A stop
  // during the last row leaves no rows over, so that run counts as finished and its log has
  // neither the stopped line nor the advice to press Start.
  const struct {
    const char* name;
    bool stopped_at_start;
    std::string stop_during;  // the lookup during which Stop is pressed
    Lines expected;
    RunOutcome outcome;
  } cases[] = {
      {"before the first row",
       true,
       "",
       {STOPPING, "[*] Scraping CSV rows 2 through 4...", STOPPED,
        "[*] Stopped before row 2: 3 rows of the range are left. Press Start to carry on.", FINISHED},
       RunOutcome::stopped},
      {"during a lookup",
       false,
       PREFIX + "b",
       {"[*] Scraping CSV rows 2 through 4...", "Row 2: Scraping " + PREFIX + "a...", " -> Result saved: -",
        "Row 3: Scraping " + PREFIX + "b...", STOPPING, " -> Result saved: -", STOPPED,
        "[*] Stopped before row 4: 1 row of the range is left. Press Start to carry on.", FINISHED},
       RunOutcome::stopped},
      {"during the last row",
       false,
       PREFIX + "c",
       {"[*] Scraping CSV rows 2 through 4...", "Row 2: Scraping " + PREFIX + "a...", " -> Result saved: -",
        "Row 3: Scraping " + PREFIX + "b...", " -> Result saved: -", "Row 4: Scraping " + PREFIX + "c...",
        STOPPING, " -> Result saved: -", FINISHED},
       RunOutcome::finished},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // Written anew for each case, since the results saved in the round before are final and their
    // rows would be skipped.
    csv_ = directory_.write("creators.csv", "Username\na\nb\nc\n");
    answer_with({{"a", "-"}, {"b", "-"}, {"c", "-"}});
    // Compares the full link, so the stop falls within one chosen row. `run` replaces `stop_`
    // before the worker starts, and the hook acts on the new source because it reaches the member
    // by reference.
    on_lookup_ = [&](std::string_view link) {
      if (link == item.stop_during) stop_.request_stop();
    };
    EXPECT_THAT(run(2, std::nullopt, item.stopped_at_start), ElementsAreArray(item.expected));
    EXPECT_EQ(outcome_, item.outcome);
    // The phase in the last progress message has to agree with the outcome that process_csv
    // returns; the two reach a front end by different ways.
    EXPECT_EQ(progress_.back().phase, item.outcome == RunOutcome::stopped ? RunProgress::Phase::stopped
                                                                          : RunProgress::Phase::finished);
  }
}

// Stop ends the pause after the row in progress at once, whether it came
// during that row's lookup or during the pause itself.
TEST_F(ScrapeWorkerTest, StopCutsThePauseAfterTheRowInProgressShort) {
  // A pause that is not cut short takes 30 seconds and breaks the 5-second bound by far, while a
  // slow machine still has room below it.
  constexpr auto LONG_PAUSE = std::chrono::seconds(30);
  constexpr auto BOUND = std::chrono::seconds(5);
  settings_.row_pause = LONG_PAUSE;
  const std::string saved = " -> Result saved: -";
  for (const bool during_pause : {false, true}) {
    SCOPED_TRACE(during_pause ? "during the pause" : "during the lookup");
    Lines expected = {"[*] Scraping CSV rows 2 through 3...",
                      "Row 2: Scraping " + PREFIX + "a...",
                      saved,
                      STOPPED,
                      STOPPED_BEFORE_LAST_ROW,
                      FINISHED};
    // Without the stopping line the result is at index 2. A stop during the lookup goes in front
    // of it, at 2, and a stop during the pause goes behind it, at 3.
    expected.insert(expected.begin() + (during_pause ? 3 : 2), STOPPING);
    csv_ = directory_.write("creators.csv", "Username\na\nb\n");
    answer_with({{"a", "-"}, {"b", "-"}});
    // This test does not go through `run`, so it has to renew the source itself, and before the
    // worker starts, because the worker is given a token of the source that is current then.
    stop_ = std::stop_source();
    on_lookup_ = [&](std::string_view) {
      if (!during_pause) stop_.request_stop();
    };
    UiQueue queue;
    const auto started = std::chrono::steady_clock::now();
    // The worker needs its own thread here: the test can press Stop during the pause only if it
    // reads the saved line while process_csv is still running.
    std::jthread worker([&] {
      outcome_ = process_csv({csv_, 2, std::nullopt}, stop_.get_token(), queue, settings_);
    });
    Lines lines;
    bool finished = false;
    // The time limit lets the loop end even if RunFinished does not arrive; the checks on the time
    // and the lines then fail.
    while (!finished && std::chrono::steady_clock::now() - started < LONG_PAUSE) {
      const auto message = queue.try_take();
      if (!message) {
        std::this_thread::yield();
      } else if (std::holds_alternative<RunFinished>(*message)) {
        finished = true;
      } else if (const auto* line = std::get_if<platform::LogLine>(&*message)) {
        // When Stop was pressed during the lookup, the request made after this line is the second
        // one. A stop_source acts on its first request only, so the stopping line is still
        // expected once.
        lines.push_back(line->text);
        // The result is saved and the pause is about to begin, or has begun.
        if (lines.back() == saved) stop_.request_stop();
      }
    }
    // Joined by hand, although a jthread joins on destruction: `outcome_` and the file may be read
    // only after the worker has ended, and the destructor would run after those checks.
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, BOUND);
    EXPECT_THAT(lines, ElementsAreArray(expected));
    EXPECT_EQ(outcome_, RunOutcome::stopped);
    EXPECT_THAT(stored_results(), ElementsAre("-", ""));
  }
}

// As in the window: the worker on its own thread, the window draining the
// queue as it fills, and Stop pressed from a third thread mid-run.
TEST_F(ScrapeWorkerTest, WorkerThreadReportsInOrderWhileTheQueueIsDrainedAndStopIsPressed) {
  constexpr int ROWS = 20;
  // Lookups are counted from 1 and rows from 2, so the third lookup belongs to row 4, the user u2.
  constexpr int STOP_DURING = 3;  // the lookup that waits for Stop
  std::string content = "Username\n";
  std::map<std::string, std::string> results;
  for (int i = 0; i < ROWS; ++i) {
    content += "u" + std::to_string(i) + "\n";
    results["u" + std::to_string(i)] = "-";
  }
  csv_ = directory_.write("creators.csv", content);
  answer_with(results);
  // Bounds the waiting loops of the hook, the stop thread and the window thread, so that a run
  // that goes wrong ends in failed checks and not in an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Atomic because the worker's thread counts it up in the hook while the stop thread reads it.
  std::atomic<int> lookups{0};
  on_lookup_ = [&](std::string_view) {
    // The first two lookups return at once. The third holds its row open until Stop has been
    // requested, which places the stop in row 4 however the threads are scheduled.
    if (++lookups != STOP_DURING) return;
    while (!stop_.stop_requested() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  };

  UiQueue queue;
  std::thread worker([&] {
    outcome_ = process_csv({csv_, 2, std::nullopt}, stop_.get_token(), queue, settings_);
  });
  std::thread stop_button([&] {
    while (lookups.load() < STOP_DURING && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    stop_.request_stop();
  });
  Lines lines;
  int finished = 0;
  // `lines` and `finished` are plain variables: this thread alone touches them until it has been
  // joined, and the test reads them after that.
  std::thread window([&] {
    while (finished == 0 && std::chrono::steady_clock::now() < deadline) {
      if (auto message = queue.try_take()) {
        if (std::holds_alternative<RunFinished>(*message)) ++finished;
        if (const auto* line = std::get_if<platform::LogLine>(&*message)) lines.push_back(line->text);
      } else {
        std::this_thread::yield();
      }
    }
  });
  worker.join();
  stop_button.join();
  window.join();
  // The window thread stops reading at RunFinished. Whatever is still queued is added as a line
  // that is not expected, so the comparison fails and shows which alternative of the message came
  // late.
  while (auto late = queue.try_take())
    lines.push_back("after RunFinished: message " + std::to_string(late->index()));

  // With 20 data rows below the header, the last one is row 21.
  Lines expected = {"[*] Scraping CSV rows 2 through " + std::to_string(ROWS + 1) + "..."};
  for (int row = 2; row < 2 + STOP_DURING; ++row) {
    expected.push_back("Row " + std::to_string(row) + ": Scraping " + PREFIX + "u" + std::to_string(row - 2) +
                       "...");
    // True for row 4 alone, the row whose lookup waited for the stop: its line comes between
    // "Scraping" and the result.
    if (row == 1 + STOP_DURING) expected.push_back(STOPPING);
    expected.push_back(" -> Result saved: -");
  }
  // Rows 2 to 4 are done, so the next is row 5, and 20 - 3 = 17 rows are left.
  expected.insert(
      expected.end(),
      {STOPPED, "[*] Stopped before row 5: 17 rows of the range are left. Press Start to carry on.",
       FINISHED});
  EXPECT_THAT(lines, ElementsAreArray(expected));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(outcome_, RunOutcome::stopped);
  // Three results followed by 17 empty cells: growing the vector fills it with empty strings.
  Lines stored(STOP_DURING, "-");
  stored.resize(ROWS);
  EXPECT_THAT(stored_results(), ElementsAreArray(stored));
}

TEST_F(ScrapeWorkerTest, RangeIsClampedToTheData) {
  // The data are rows 2 to 4, so an end row of 1000 is taken as 4, and the range line shows the
  // clamped number.
  csv_ = directory_.write("creators.csv", "Username\na\nb\nc\n");
  answer_with({{"a", "-"}, {"b", "-"}, {"c", "-"}});
  EXPECT_EQ(run(3, 1000).front(), "[*] Scraping CSV rows 3 through 4...");
  EXPECT_THAT(looked_up_, ElementsAre(PREFIX + "b", PREFIX + "c"));
  // The progress line names the next row by the log's numbers.
  EXPECT_EQ(progress_.front().first_row, 3);

  // A new list, because rows 3 and 4 of the first one now hold final results and would be skipped.
  csv_ = directory_.write("more.csv", "Username\na\nb\nc\n");
  looked_up_.clear();
  EXPECT_EQ(run(4, 4).front(), "[*] Scraping CSV rows 4 through 4...");
  EXPECT_THAT(looked_up_, ElementsAre(PREFIX + "c"));

  // Row 5 is the first one past the data, the closest start that must be refused. Such a run gives
  // this one line, without a range line or the finishing line.
  EXPECT_THAT(run(5, std::nullopt), ElementsAre("[!] Selected start row is beyond the CSV data."));
  EXPECT_EQ(outcome_, RunOutcome::beyond_data);
  // The largest possible start row has to be refused just like 5, so arithmetic on the row number
  // must not overflow into the valid range.
  EXPECT_THAT(run(std::numeric_limits<std::int64_t>::max(), std::nullopt),
              ElementsAre("[!] Selected start row is beyond the CSV data."));
}

#ifndef _WIN32
// A spreadsheet that has the list open leaves its lock file beside it; the
// run says so and goes on.
TEST_F(ScrapeWorkerTest, ListOpenInASpreadsheetIsWarnedAboutAtTheStart) {
  csv_ = directory_.write("creators.csv", "Username\na\n");
  // The lock file's name is the list's own name between ".~lock." and "#". The run has to find it
  // beside the list before the first row.
  directory_.write(".~lock.creators.csv#", ",someone,host,01.01.2025 10:00,someone;\n");
  answer_with({{"a", "-"}});
  EXPECT_THAT(
      run(2, std::nullopt),
      ElementsAre("[!] The CSV is open in a spreadsheet (.~lock.creators.csv#). Close it there without "
                  "saving, or its next save will overwrite the results.",
                  "[*] Scraping CSV rows 2 through 2...", "Row 2: Scraping " + PREFIX + "a...",
                  " -> Result saved: -", FINISHED));
  EXPECT_THAT(stored_results(), ElementsAre("-"));

  // Opened by the name of a link to it, the lock file lies beside the link.
  const std::filesystem::path elsewhere = directory_.path() / "elsewhere";
  // Moving the lock file leaves none beside the real list, so the warning can come only from the
  // folder of the link and under the link's name.
  std::filesystem::create_directory(elsewhere);
  std::filesystem::rename(directory_.path() / ".~lock.creators.csv#", elsewhere / ".~lock.link.csv#");
  std::filesystem::create_symlink(csv_, elsewhere / "link.csv");
  csv_ = elsewhere / "link.csv";
  // Only the first line matters here; the row already has its result from the run above and is
  // skipped.
  EXPECT_THAT(run(2, std::nullopt).front(),
              StartsWith("[!] The CSV is open in a spreadsheet (.~lock.link.csv#)"));
}
#endif

// The window has a Start button; the command line has only the command.
TEST(RunAgainWordsTest, LinesThatSayHowToGoOnFitTheFrontEnd) {
  // The texts are written out in full on purpose. Other tests build their expectation from
  // file_changed_line and file_in_use_line themselves and would not notice a change of wording.
  // The counts 9 and 1 cover "rows ... are" and "row ... is".
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {stopped_line(15, 9, WINDOW_WORDS),
       "[*] Stopped before row 15: 9 rows of the range are left. Press Start to carry on."},
      {stopped_line(25, 1, COMMAND_LINE_WORDS),
       "[*] Stopped before row 25: 1 row of the range is left. Run the command again to carry on."},
      {file_changed_line(WINDOW_WORDS),
       "[!] The CSV was changed by another program during the run. Stopped without saving, so those changes "
       "are kept. Press Start to continue."},
      {file_changed_line(COMMAND_LINE_WORDS),
       "[!] The CSV was changed by another program during the run. Stopped without saving, so those changes "
       "are kept. Run the command again to continue."},
      {file_in_use_line(WINDOW_WORDS),
       "[!] The CSV is open in another program (for example a spreadsheet). Close it and press Start to "
       "resume."},
      {file_in_use_line(COMMAND_LINE_WORDS),
       "[!] The CSV is open in another program (for example a spreadsheet). Close it and run the command "
       "again to resume."},
  };
  for (const auto& item : cases) EXPECT_EQ(item.line, item.expected);
}

TEST_F(ScrapeWorkerTest, FileGoneBeforeTheRunIsReportedWithItsErrorLog) {
  // Only a path; no file is created there, so loading the list is what fails.
  csv_ = directory_.path() / "deleted.csv";
  answer_with({});
  const Lines lines = run(2, std::nullopt);
  const std::filesystem::path error_log = directory_.path() / "data" / "Harlowgate" / "error.log";
  const std::string error = io_error(test_support::errors::NO_SUCH_FILE);
  // A single log line: it begins with a line break and names the error log on a second line of its
  // own. The range line is missing because the failure comes before the range is known.
  EXPECT_THAT(lines, ElementsAre("\n[Error during CSV scraping] IoError: " + error +
                                 "\nDetails: " + platform::path_text(error_log)));
  EXPECT_EQ(outcome_, RunOutcome::failed);
  ASSERT_EQ(progress_.size(), 1U);
  EXPECT_EQ(progress_[0].phase, RunProgress::Phase::failed);
  // Only this part of the record is compared. The operations show where the run was when it
  // failed: process_csv had called load_creator_csv.
  EXPECT_THAT(file_bytes(error_log), HasSubstr(log_text("Context: CSV scraping\n"
                                                        "Exception: IoError: " +
                                                        error +
                                                        "\n"
                                                        "Operations, outermost first:\n"
                                                        "  process_csv\n"
                                                        "  load_creator_csv\n")));
  EXPECT_TRUE(looked_up_.empty());
}

// The run lets its lock go as it ends, also when it fails.
TEST_F(ScrapeWorkerTest, RunHoldsItsFilesLockUntilItEndsOnEveryPath) {
  // A folder for this test's locks; the worker is handed the lock itself and is not told where it
  // lies.
  const std::filesystem::path locks = directory_.path() / "locks";
  // True while a lock on the list is held. If the attempt does get the lock, the temporary that
  // holds it is gone at the end of the expression, so asking leaves nothing locked.
  const auto locked_by_another = [&] { return !creator_list::RunLock::try_acquire(csv_, locks); };
  csv_ = directory_.write("creators.csv", "Link\nhttps://x.test/@a\n");
  answer_with({{"a", "-"}});
  bool held_during_lookup = false;
  on_lookup_ = [&](std::string_view) { held_during_lookup = locked_by_another(); };
  // The first round finishes normally and is the one with a lookup. In the second the list is
  // moved away after it was locked, so the run fails while loading it.
  for (const bool file_gone : {false, true}) {
    std::optional<creator_list::RunLock> lock = creator_list::RunLock::try_acquire(csv_, locks);
    ASSERT_TRUE(lock);
    if (file_gone) std::filesystem::rename(csv_, directory_.path() / "moved.csv");
    UiQueue queue;
    // The lock moves into the request, which owns it from here on, so the test itself holds
    // nothing once this statement is over. The empty stop token stands for a run that is not
    // stopped.
    const RunOutcome outcome = process_csv({csv_, 2, std::nullopt, std::move(*lock)}, {}, queue, settings_);
    EXPECT_EQ(outcome, file_gone ? RunOutcome::failed : RunOutcome::finished);
    // Moved back before the check below, so that it asks about the same existing file that was
    // locked at the start of the round.
    if (file_gone) std::filesystem::rename(directory_.path() / "moved.csv", csv_);
    EXPECT_FALSE(locked_by_another()) << file_gone;
  }
  EXPECT_TRUE(held_during_lookup);
}

TEST_F(ScrapeWorkerTest, FailedSaveEndsTheRunAtThatRow) {
  // The list gets a folder of its own, since the test removes it, and the scratch folder around it
  // has to survive for the error log.
  const std::filesystem::path folder = directory_.path() / "list";
  std::filesystem::create_directory(folder);
  csv_ = folder / "creators.csv";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the run opens it.
  std::ofstream(csv_) << "Username\na\nb\nc\n";
  answer_with({{"a", "-"}, {"b", "b@mail.co"}, {"c", "-"}});
  // The folder disappears while row 3 is looked up, so its save cannot create a file.
  on_lookup_ = [&](std::string_view link) {
    if (link == PREFIX + "b") std::filesystem::remove_all(folder);
  };
  const Lines lines = run(2, std::nullopt);
  EXPECT_EQ(outcome_, RunOutcome::failed);
  // The range line, two lines for row 2, the "Scraping" line of row 3 and the error. The finishing
  // line is absent and row 4 is not looked up.
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[3], "Row 3: Scraping " + PREFIX + "b...");
  EXPECT_THAT(lines[4], StartsWith("\n[Error during CSV scraping] IoError: " +
                                   io_error(test_support::errors::NO_SUCH_FOLDER) + "\nDetails: "));
  EXPECT_THAT(looked_up_, ElementsAre(PREFIX + "a", PREFIX + "b"));
}

// A result that the next load could not read back fails the run before its
// save, with an error record; the file keeps what the run saved before.
TEST_F(ScrapeWorkerTest, ResultTooLongToLoadAgainFailsTheRunAndLeavesTheFile) {
  csv_ = directory_.write("creators.csv", "Username\na\nb\nc\n");
  // One character more than the reader accepts for a field, so a file with this result could be
  // written but not loaded again.
  answer_with({{"a", "-"}, {"b", std::string(creator_list::CsvReader::FIELD_LIMIT + 1, 'x')}, {"c", "-"}});
  std::string before_b;
  on_lookup_ = [&](std::string_view link) {
    // The bytes at this moment are those of the save after row 2; comparing with them shows that
    // row 3 wrote nothing.
    if (link == PREFIX + "b") before_b = file_bytes(csv_);
  };
  const Lines lines = run(2, std::nullopt);
  EXPECT_EQ(outcome_, RunOutcome::failed);
  EXPECT_EQ(file_bytes(csv_), before_b);
  EXPECT_THAT(stored_results(), ElementsAre("-", "", ""));
  EXPECT_THAT(looked_up_, ElementsAre(PREFIX + "a", PREFIX + "b"));
  // The position is that of the cell the result would go to: row 3, and column 3 because the saved
  // list has Username, Profile_URL and Email Scraping.
  const std::string refusal =
      "CsvSyntaxError: CsvSyntaxError('field larger than field limit (131072) in row 3, "
      "column 3: the file would not load again')";
  EXPECT_THAT(lines.back(), StartsWith("\n[Error during CSV scraping] " + refusal + "\nDetails: "));
  EXPECT_THAT(file_bytes(directory_.path() / "data" / "Harlowgate" / "error.log"),
              HasSubstr(log_text("Context: CSV scraping\nException: " + refusal + "\n")));
}

// Another program's change between two saves is kept: the run ends before
// its next save, drops that row's result and writes no error record.
TEST_F(ScrapeWorkerTest, ChangeByAnotherProgramBetweenSavesIsKeptAndEndsTheRun) {
  // Writes a second file in the same folder and renames it over the list, so the path leads to a
  // different file afterwards. The first case, by contrast, appends to the file that is there.
  const auto replace_with = [&](std::string bytes) {
    std::filesystem::rename(directory_.write("theirs.csv", bytes), csv_);
  };
  // The cases differ in what gives the change away: size and content, content at an unchanged
  // size, the modification time alone, or a missing file. A new time counts as a change even
  // though the bytes are the same.
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a row added in place", [&] { std::ofstream(csv_, std::ios::app) << "added\r\n"; }},
      {"replaced by a file of the same size",
       [&] {
         // One character is exchanged for another, so the size stays the same and a check of sizes
         // alone would miss it.
         std::string bytes = file_bytes(csv_);
         bytes[bytes.find("-")] = '?';
         replace_with(bytes);
       }},
      {"only its modification time changed",
       [&] { test_support::set_modification_time(csv_, std::chrono::seconds(12345)); }},
      {"removed", [&] { std::filesystem::remove(csv_); }},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    csv_ = directory_.write("creators.csv", "Username\na\nb\nc\n");
    answer_with({{"a", "-"}, {"b", "b@mail.co"}, {"c", "-"}});
    // What the other program left behind, or no value if it removed the list.
    std::optional<std::string> theirs;
    on_lookup_ = [&](std::string_view link) {
      // At this point row 2 is saved and row 3 is not, so the change falls between two saves of
      // the run.
      if (link != PREFIX + "b") return;
      item.change();
      if (std::filesystem::exists(csv_)) theirs = file_bytes(csv_);
    };
    EXPECT_THAT(run(2, std::nullopt),
                ElementsAre("[*] Scraping CSV rows 2 through 4...", "Row 2: Scraping " + PREFIX + "a...",
                            " -> Result saved: -", "Row 3: Scraping " + PREFIX + "b...",
                            file_changed_line(WINDOW_WORDS)));
    // The result is a state of its own, not a failure: the outcome says that nothing could be
    // saved, while the progress shows a stopped run.
    EXPECT_EQ(outcome_, RunOutcome::not_saved);
    EXPECT_EQ(progress_.back().phase, RunProgress::Phase::stopped);
    EXPECT_THAT(looked_up_, ElementsAre(PREFIX + "a", PREFIX + "b"));
    // A list that was removed has to stay removed; the run must not create it again from what it
    // holds in memory.
    EXPECT_EQ(std::filesystem::exists(csv_) ? std::optional(file_bytes(csv_)) : std::nullopt, theirs);
    // An error record would have created this folder.
    EXPECT_FALSE(std::filesystem::exists(directory_.path() / "data"));
    EXPECT_THAT(directory_.entries(), ::testing::Not(::testing::Contains(StartsWith("morrowline-"))));
    looked_up_.clear();
  }
}

#ifdef _WIN32
// A spreadsheet that holds the CSV without delete sharing: the row's save is
// tried again for a while, then the run ends asking for the file to be
// closed, without an error record; once it is closed, Start resumes there.
TEST_F(ScrapeWorkerTest, CsvHeldByAnotherProgramEndsTheRunAskingToCloseIt) {
  csv_ = directory_.write("creators.csv", "Username\na\nb\n");
  const std::string before = file_bytes(csv_);
  answer_with({{"a", "a@mail.co"}, {"b", "-"}});
  // The handle is opened at the first lookup, after the run has loaded the list, so it is the save
  // of row 2 that meets it. The sharing flags allow reading and writing but not deletion, which on
  // Windows also blocks replacing the file.
  HANDLE spreadsheet = INVALID_HANDLE_VALUE;
  on_lookup_ = [&](std::string_view) {
    if (spreadsheet == INVALID_HANDLE_VALUE)
      spreadsheet = CreateFileW(csv_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  EXPECT_THAT(run(2, std::nullopt),
              ElementsAre("[*] Scraping CSV rows 2 through 3...", "Row 2: Scraping " + PREFIX + "a...",
                          file_in_use_line(WINDOW_WORDS)));
  // If the file could not be opened, nothing would have stood in the way of the save, and the
  // later checks would mean nothing.
  ASSERT_NE(spreadsheet, INVALID_HANDLE_VALUE);
  // Closed before the second run, which needs to replace the file.
  CloseHandle(spreadsheet);
  EXPECT_EQ(outcome_, RunOutcome::not_saved);
  EXPECT_EQ(file_bytes(csv_), before);
  EXPECT_FALSE(std::filesystem::exists(directory_.path() / "data"));
  EXPECT_THAT(directory_.entries(), ::testing::Not(::testing::Contains(StartsWith("morrowline-"))));

  // An empty function turns the hook off, so the second run meets no obstacle. It starts again at
  // row 2, since that row's result was not saved.
  on_lookup_ = nullptr;
  run(2, std::nullopt);
  EXPECT_EQ(outcome_, RunOutcome::finished);
  EXPECT_THAT(stored_results(), ElementsAre("a@mail.co", "-"));
}
#endif

// A link to the CSV stays a link: the run saves into the file it leads to,
// with its temporary file beside that file.
TEST_F(ScrapeWorkerTest, SymlinkedCsvIsSavedIntoTheFileItLeadsTo) {
  const std::filesystem::path real = directory_.write("real.csv", "Username\na\nb\n");
  const std::filesystem::path links = directory_.path() / "links";
  std::filesystem::create_directory(links);
  csv_ = links / "creators.csv";
  // Making links can need a privilege on Windows, so the test is skipped there and not failed.
  if (!test_support::create_symlink_if_allowed(real, csv_)) GTEST_SKIP() << "this user may not make links";
  answer_with({{"a", "a@mail.co"}, {"b", "-"}});
  run(2, std::nullopt);
  EXPECT_EQ(outcome_, RunOutcome::finished);
  // Renaming a new file onto the link's path would turn the link into an ordinary file. The link
  // must still be one, lead to the same target and be alone in its folder.
  EXPECT_TRUE(std::filesystem::is_symlink(csv_));
  EXPECT_EQ(std::filesystem::read_symlink(csv_), real);
  EXPECT_THAT(stored_results(), ElementsAre("a@mail.co", "-"));
  EXPECT_THAT(file_bytes(real), StartsWith("\xEF\xBB\xBFUsername,Profile_URL,Email Scraping\r\n"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(links), std::filesystem::directory_iterator()),
            1);
}

// The whole road against the local HTTPS site: real page fetches, one session
// for the run, results of every kind, and a second run that resumes.
TEST_F(ScrapeWorkerTest, EndToEndAgainstTheLocalSite) {
  using discovery::test_pages::page;
  using discovery::test_pages::profile_page;
  test_support::TestSite site;
  // The lookup is not replaced in this test, so these answers pass through the real fetching and
  // reading of pages.
  const auto html = [](std::string body, int status = 200) {
    test_support::SiteResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
  };
  site.on("/@mira", html(profile_page(R"("Collabs: mira [at] studio [dot] io")", "mira")));
  site.on("/@kim", html(profile_page(R"("just vibes")", "kim")));
  site.on("/@lee", html(page("", R"(<a data-e2e="share-list-blocked-login-button">Log in</a>)")));
  site.on("/@gone", html("not here", 404));
  // The site's certificate is checked against this bundle, so the HTTPS connection works as it
  // would with a public site.
  settings_.http.ca_bundle = site.ca_bundle();
  settings_.profile_lookup.profile_url_prefix = site.url("/@");
  settings_.profile_lookup.retry_wait = std::chrono::milliseconds(20);
  settings_.profile_lookup.request = {.connect_timeout = std::chrono::seconds(2),
                                      .read_timeout = std::chrono::seconds(2)};

  std::string content = "Username,Link\n";
  for (const char* name : {"mira", "kim", "lee", "gone"})
    content += std::string(name) + "," + site.url("/@") + name + "\n";
  csv_ = directory_.write("creators.csv", content + "nolink,\n");
  const Lines first = run(2, std::nullopt);
  EXPECT_EQ(outcome_, RunOutcome::finished);
  EXPECT_THAT(stored_results(), ElementsAre("mira@studio.io", "-", "Need Log In", "Error Fetching", ""));
  EXPECT_EQ(first[2], " -> Result saved: mira@studio.io");
  EXPECT_EQ(first[9], "Row 6: No profile URL; skipping.");
  EXPECT_EQ(progress_.back().errors, 1);

  // The second run looks up only the row whose result begins with "Error".
  site.on("/@gone", html(profile_page(R"("back: gone@mail.co")", "gone")));
  // The requests of the first run are subtracted, so the later check shows that the second run
  // fetched one page, with no retry and no fetch for rows that already had a final result.
  const std::size_t requests_before = site.requests().size();
  const Lines second = run(2, std::nullopt);
  EXPECT_THAT(
      second,
      ElementsAre(
          "[*] Scraping CSV rows 2 through 6...", "Row 2: Already processed (mira@studio.io), skipping.",
          "Row 3: Already processed (-), skipping.", "Row 4: Already processed (Need Log In), skipping.",
          "Row 5: Scraping " + std::string(platform::code_point_prefix(site.url("/@gone"), 45)) + "...",
          " -> Result saved: gone@mail.co", "Row 6: No profile URL; skipping.", FINISHED));
  EXPECT_EQ(site.requests().size(), requests_before + 1);
  EXPECT_THAT(stored_results(), ElementsAre("mira@studio.io", "-", "Need Log In", "gone@mail.co", ""));
}

// The row in progress is finished whole: Stop during its first attempt cuts
// neither the retry wait nor the second attempt, and the result is saved.
// Only the pause after the row ends early.
TEST_F(ScrapeWorkerTest, StopLetsTheLookupInProgressRetryAndSave) {
  using discovery::test_pages::profile_page;
  test_support::TestSite site;
  // Atomic because the site may answer on a thread other than the one that reads the count
  // afterwards.
  std::atomic<int> attempts{0};
  site.on("/@a", [&](const test_support::SiteRequest&) {
    test_support::SiteResponse response;
    // The first attempt requests the stop and answers 503, which makes the lookup try again; the
    // second one answers with the address. The stop is therefore pending during the whole retry
    // wait.
    if (++attempts == 1) {
      stop_.request_stop();
      response.status = 503;
      response.body = "busy";
    } else {
      response.body = profile_page(R"("mail: a@mail.co")", "a");
    }
    return response;
  });
  // The pause and the retry wait are far apart, so the time tells them apart: at least 300 ms
  // shows that the retry wait was kept, and less than 5 seconds that the 30-second pause was cut.
  settings_.row_pause = std::chrono::seconds(30);
  settings_.http.ca_bundle = site.ca_bundle();
  settings_.profile_lookup.profile_url_prefix = site.url("/@");
  settings_.profile_lookup.retry_wait = std::chrono::milliseconds(300);
  csv_ = directory_.write("creators.csv", "Link\n" + site.url("/@a") + "\n" + site.url("/@b") + "\n");

  const auto started = std::chrono::steady_clock::now();
  const Lines lines = run(2, std::nullopt);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_GE(elapsed, settings_.profile_lookup.retry_wait);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_EQ(attempts.load(), 2);
  EXPECT_THAT(
      lines,
      ElementsAre("[*] Scraping CSV rows 2 through 3...",
                  "Row 2: Scraping " + std::string(platform::code_point_prefix(site.url("/@a"), 45)) + "...",
                  STOPPING, " -> Result saved: a@mail.co", STOPPED, STOPPED_BEFORE_LAST_ROW, FINISHED));
  EXPECT_THAT(stored_results(), ElementsAre("a@mail.co", ""));
}

// The link-in-bio step against the local site: off, a run requests, logs and
// writes exactly what it did before the step existed; on, it reads the link
// pages of profiles without an address and keeps two more columns.
TEST_F(ScrapeWorkerTest, LinkInBioIsFollowedOnlyWhenAsked) {
  using discovery::test_pages::embedded_data;
  using discovery::test_pages::page;
  using discovery::test_pages::scope;
  using discovery::test_pages::user;
  using discovery::test_pages::user_detail;
  test_support::TestSite site;
  const auto html = [](std::string body) {
    test_support::SiteResponse response;
    response.body = std::move(body);
    return response;
  };
  const std::vector<std::string> names = {"mira", "kim", "lee", "ann"};
  // `bio` is JSON with its own quotation marks, and `more` adds further members to the user, such
  // as the link below.
  const auto profile = [&](const std::string& name, const std::string& bio, const std::string& more = "") {
    site.on("/@" + name, html(page("", embedded_data(scope(user_detail(user(name, bio, more)))))));
  };
  const auto bio_link = [&](const std::string& name) {
    return R"("bioLink":{"link":")" + site.url("/links/" + name) + R"("})";
  };
  // Four situations: mira has an address and a link, kim a link but no address, lee a link only
  // inside the bio text, and ann neither. No page is set up for mira's link, because it must not
  // be requested.
  profile("mira", R"("mail: mira@studio.io")", bio_link("mira"));
  profile("kim", R"("just vibes")", bio_link("kim"));
  profile("lee", R"("shop \ud83d\udc47 )" + site.url("/links/lee") + R"(")");
  profile("ann", R"("no links")");
  site.on("/links/kim", html(R"(<a href="mailto:kim@agency.co?subject=Collab">Email</a>)"));
  site.on("/links/lee", html("<p>nothing to see</p>"));
  settings_.http.ca_bundle = site.ca_bundle();
  // The link step may reach public addresses only, and the site answers on 127.0.0.1. The
  // exemption of its port lets the test keep that rule switched on.
  settings_.http.guard_exempt_port = site.port();
  settings_.profile_lookup.profile_url_prefix = site.url("/@");
  settings_.profile_lookup.retry_wait = std::chrono::milliseconds(20);
  settings_.bio_link.request.public_addresses_only = true;

  std::string content = "Username,Link\n";
  for (const std::string& name : names) content += name + "," + site.url("/@" + name) + "\n";
  const auto scraping = [&](std::size_t index) {
    return "Row " + std::to_string(index + 2) + ": Scraping " +
           std::string(platform::code_point_prefix(site.url("/@" + names[index]), 45)) + "...";
  };
  const auto saved_row = [&](std::size_t index, const std::string& cells) {
    return names[index] + "," + site.url("/@" + names[index]) + "," + cells + "\r\n";
  };
  // Returns the paths requested from position `first` on, which separates the second run's
  // requests from those of the first.
  const auto paths_since = [&](std::size_t first) {
    std::vector<std::string> result;
    const auto requests = site.requests();
    for (std::size_t i = first; i < requests.size(); ++i) result.push_back(requests[i].path);
    return result;
  };

  csv_ = directory_.write("off.csv", content);
  EXPECT_THAT(run(2, std::nullopt),
              ElementsAre("[*] Scraping CSV rows 2 through 5...", scraping(0),
                          " -> Result saved: mira@studio.io", scraping(1), " -> Result saved: -", scraping(2),
                          " -> Result saved: -", scraping(3), " -> Result saved: -", FINISHED));
  // With the step off, the profiles are the only pages requested, and the saved file has no
  // columns besides the result.
  EXPECT_THAT(paths_since(0), ElementsAre("/@mira", "/@kim", "/@lee", "/@ann"));
  EXPECT_EQ(file_bytes(csv_), "\xEF\xBB\xBFUsername,Link,Email Scraping\r\n" +
                                  saved_row(0, "mira@studio.io") + saved_row(1, "-") + saved_row(2, "-") +
                                  saved_row(3, "-"));

  settings_.follow_bio_link = true;
  // A copy under a new name, since "-" counts as final and the rows of off.csv would be skipped.
  csv_ = directory_.write("on.csv", content);
  const std::size_t before = site.requests().size();
  EXPECT_THAT(run(2, std::nullopt),
              ElementsAre("[*] Scraping CSV rows 2 through 5...", scraping(0),
                          " -> Result saved: mira@studio.io", scraping(1),
                          "    checking link in bio: 127.0.0.1/links/kim", " -> Result saved: kim@agency.co",
                          scraping(2), "    checking link in bio: 127.0.0.1/links/lee", " -> Result saved: -",
                          scraping(3), " -> Result saved: -", FINISHED));
  // A link page is read right after its own profile and before the next one. mira's is left out
  // because the bio already gave an address.
  EXPECT_THAT(paths_since(before),
              ElementsAre("/@mira", "/@kim", "/links/kim", "/@lee", "/links/lee", "/@ann"));
  // mira's link is kept although it was not followed, with "bio" as the source. lee has a link but
  // no address and so an empty source, and ann has both cells empty.
  EXPECT_EQ(file_bytes(csv_), "\xEF\xBB\xBFUsername,Link,Email Scraping,Bio Link,Email Source\r\n" +
                                  saved_row(0, "mira@studio.io," + site.url("/links/mira") + ",bio") +
                                  saved_row(1, "kim@agency.co," + site.url("/links/kim") + ",bio link") +
                                  saved_row(2, "-," + site.url("/links/lee") + ",") + saved_row(3, "-,,"));
  EXPECT_EQ(progress_.back().emails, 2);
}

// What a page, a server or the file itself holds reaches the log without its
// control characters: no terminal escape gets through to the window or a terminal.
TEST_F(ScrapeWorkerTest, LogLinesCarryNoControlCharactersFromOutside) {
  using namespace discovery::test_pages;
  test_support::TestSite site;
  test_support::SiteResponse profile;
  profile.body = page(
      "", embedded_data(scope(user_detail(user(
              "mira", R"("no mail here")", R"("bioLink":{"link":")" + site.url("/links/mira") + R"("})")))));
  site.on("/@mira", profile);
  test_support::SiteResponse image;
  // The header carries escape and bell characters. The log must lose those characters but may keep
  // the printable rest, which is why "]2;TITLE" and "[31mRED" still show up in the expected line.
  image.content_type = "image/png\x1b]2;TITLE\x07\x1b[31mRED";
  image.body = "\x89PNG";
  site.on("/links/mira", image);
  settings_.http.ca_bundle = site.ca_bundle();
  settings_.http.guard_exempt_port = site.port();
  settings_.profile_lookup.profile_url_prefix = site.url("/@");
  settings_.bio_link.request.public_addresses_only = true;
  settings_.profile_lookup.retry_wait = std::chrono::milliseconds(20);
  settings_.follow_bio_link = true;

  // Here the list itself brings in the control character. The link is looked up as it stands, and
  // as the site has no such page the row ends as "Error Fetching".
  const std::string escaped_link = site.url("/@kim") + "\x1b[2J";
  // The last row brings the characters in by a third way, a result stored earlier, which the log
  // repeats when it skips the row.
  csv_ = directory_.write("creators.csv",
                          "Link,Email\n" + site.url("/@mira") + ",\n" + escaped_link +
                              ",\n"
                              "https://x.test/@done,\"done@mail.co\x1b]52;c;bWFsd2FyZQ==\x07\"\n");
  EXPECT_THAT(
      run(2, std::nullopt),
      ElementsAre("[*] Scraping CSV rows 2 through 4...", "Row 2: Scraping " + site.url("/@mira") + "...",
                  "    checking link in bio: 127.0.0.1/links/mira",
                  "    link in bio not read: not a web page (image/png]2;TITLE[31mRED)",
                  " -> Result saved: -", "Row 3: Scraping " + site.url("/@kim") + "[2J...",
                  " -> Result saved: Error Fetching",
                  "Row 4: Already processed (done@mail.co]52;c;bWFsd2FyZQ==), skipping.", FINISHED));
}

// A link-in-bio page is read within the pause after its profile: the
// service's pages stay the whole pause apart, and the link page adds nothing.
TEST_F(ScrapeWorkerTest, LinkPagesAreReadWithinThePause) {
  using discovery::test_pages::embedded_data;
  using discovery::test_pages::page;
  using discovery::test_pages::scope;
  using discovery::test_pages::user;
  using discovery::test_pages::user_detail;
  // If the link page were added to the pause, two profiles would lie about 600 + 400 = 1000 ms
  // apart. The check allows less than 600 + 200 = 800 ms, which tells the two apart and leaves
  // some slack.
  constexpr auto pause = std::chrono::milliseconds(600);
  constexpr auto link_page_time = std::chrono::milliseconds(400);
  test_support::TestSite site;
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> profile_fetches;
  std::string content = "Username,Link\n";
  for (const std::string name : {"a", "b", "c"}) {
    test_support::SiteResponse profile;
    profile.body = page("", embedded_data(scope(user_detail(user(
                                name, R"("hi")", R"("bioLink":{"link":")" + site.url("/links") + R"("})")))));
    // The page is captured by value because the loop's variable is gone when the site answers. The
    // mutex and the times are captured by reference and are used again after the run.
    site.on("/@" + name, [&mutex, &profile_fetches, profile](const test_support::SiteRequest&) {
      const std::lock_guard lock(mutex);
      profile_fetches.push_back(std::chrono::steady_clock::now());
      return profile;
    });
    content += name + "," + site.url("/@" + name) + "\n";
  }
  test_support::SiteResponse link_page;
  link_page.body = "<p>no address</p>";
  link_page.delay = link_page_time;
  site.on("/links", link_page);
  settings_.http = {.ca_bundle = site.ca_bundle(), .guard_exempt_port = site.port()};
  settings_.profile_lookup.profile_url_prefix = site.url("/@");
  settings_.bio_link.request.public_addresses_only = true;
  settings_.follow_bio_link = true;
  settings_.row_pause = pause;
  csv_ = directory_.write("creators.csv", content);
  run(2, std::nullopt);

  // The times were written while the site was answering, so the test takes the same mutex to read
  // them.
  const std::lock_guard lock(mutex);
  ASSERT_EQ(profile_fetches.size(), 3U);
  for (std::size_t i = 1; i < profile_fetches.size(); ++i) {
    const auto gap = profile_fetches[i] - profile_fetches[i - 1];
    EXPECT_GE(gap, pause);
    EXPECT_LT(gap, pause + link_page_time / 2) << "the link page came on top of the pause";
  }
}

// Off, a run asks nothing of DNS and writes no column. On, every address
// found has its domain checked once per run, within the pause after its
// profile was read, and its cell goes into the row's own save; a row that
// found no address loses the verdict an earlier run left there.
TEST_F(ScrapeWorkerTest, EmailDomainsAreCheckedWithinThePauseAndSavedWithTheRow) {
  constexpr auto pause = std::chrono::milliseconds(600);
  constexpr auto check_time = std::chrono::milliseconds(400);
  // Looked up with `at`, so a question about a domain outside this table throws. That includes a
  // domain passed on in other letter case, such as "Mail.co".
  const std::map<std::string, discovery::DomainCheck> answers = {
      {"gmial.com", {discovery::DomainVerdict::no_such_domain, "gmail.com"}},
      {"mail.co", {discovery::DomainVerdict::receives_mail, ""}},
  };
  std::vector<std::string> domains_asked;
  settings_.domain_check.lookup = [&](std::string_view domain) {
    domains_asked.emplace_back(domain);
    std::this_thread::sleep_for(check_time);
    return answers.at(std::string(domain));
  };
  answer_with({{"a", "a@gmial.com"}, {"b", "-"}, {"c", "c@mail.co"}, {"d", "D@Mail.co"}});
  // The list already has an Email Domain column, and row 3 carries a verdict from earlier. The
  // column must not be mistaken for the result column, which is still added at the end.
  const std::string content = "Username,Email Domain\na,\nb,no such domain\nc,\nd,\n";

  csv_ = directory_.write("off.csv", content);
  const Lines off = run(2, std::nullopt);
  EXPECT_TRUE(domains_asked.empty());
  EXPECT_EQ(off[2], " -> Result saved: a@gmial.com");
  // With the check off, the old verdict in row 3 stays although that row found no address, and the
  // new addresses get no verdict.
  EXPECT_EQ(file_bytes(csv_),
            "\xEF\xBB\xBFUsername,Email Domain,Profile_URL,Email Scraping\r\n"
            "a,," +
                PREFIX + "a,a@gmial.com\r\nb,no such domain," + PREFIX +
                "b,-\r\n"
                "c,," +
                PREFIX + "c,c@mail.co\r\nd,," + PREFIX + "d,D@Mail.co\r\n");
  EXPECT_EQ(rows_[1], (RowUpdate{platform::path_text(csv_), 2, true, "a@gmial.com", "", "", ""}));

  settings_.check_domains = true;
  settings_.row_pause = pause;
  csv_ = directory_.write("on.csv", content);
  // The hook below works out rows from the number of lookups, so the count has to start at 0
  // again.
  looked_up_.clear();
  // When each profile lookup began and ended; the run saves only after a lookup,
  // so what the next one finds on disk is what the row before was saved with.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>>
      lookups;
  std::vector<std::string> saved_cells;
  on_lookup_ = [&](std::string_view) {
    const auto began = std::chrono::steady_clock::now();
    // The second lookup finds row 2 on disk at index 2 - 2 = 0, and cell 1 is its Email Domain.
    // The last row has no lookup after it and is covered by the comparison of the whole file.
    if (looked_up_.size() > 1) {
      const auto table = creator_list::load_creator_csv(csv_, PREFIX);
      saved_cells.emplace_back(table.rows[looked_up_.size() - 2][1]);
    }
    // The end is taken after the list was loaded, so that the hook's own work is not counted as
    // part of the pause.
    lookups.emplace_back(began, std::chrono::steady_clock::now());
  };
  const Lines on = run(2, std::nullopt);
  EXPECT_THAT(domains_asked, ElementsAre("gmial.com", "mail.co"));
  // The middle cell is row 3, whose earlier verdict was cleared when the row was saved without an
  // address.
  EXPECT_THAT(saved_cells, ElementsAre("no such domain \u00B7 gmail.com?", "", "receives mail"));
  EXPECT_THAT(on,
              ElementsAre("[*] Scraping CSV rows 2 through 5...", "Row 2: Scraping " + PREFIX + "a...",
                          " -> Result saved: a@gmial.com (no such domain \u00B7 gmail.com?)",
                          "Row 3: Scraping " + PREFIX + "b...", " -> Result saved: -",
                          "Row 4: Scraping " + PREFIX + "c...", " -> Result saved: c@mail.co (receives mail)",
                          "Row 5: Scraping " + PREFIX + "d...", " -> Result saved: D@Mail.co (receives mail)",
                          FINISHED));
  EXPECT_EQ(file_bytes(csv_),
            "\xEF\xBB\xBFUsername,Email Domain,Profile_URL,Email Scraping\r\n"
            "a,no such domain \u00B7 gmail.com?," +
                PREFIX + "a,a@gmial.com\r\nb,," + PREFIX + "b,-\r\nc,receives mail," + PREFIX +
                "c,c@mail.co\r\nd,receives mail," + PREFIX + "d,D@Mail.co\r\n");
  const std::string path = platform::path_text(csv_);
  EXPECT_EQ(rows_[1], (RowUpdate{path, 2, true, "a@gmial.com", "", "", "no such domain \u00B7 gmail.com?"}));
  EXPECT_EQ(rows_[3], (RowUpdate{path, 3, true, "-", "", "", ""}));

  // The next profile is read a pause after the last one was, the check inside it.
  ASSERT_EQ(lookups.size(), 4U);
  // The times from the end of one lookup to the start of the next must lie between 600 and 800 ms.
  // A check added to the pause would bring them to about 1000 ms.
  for (std::size_t i = 1; i < lookups.size(); ++i) {
    const auto gap = lookups[i].first - lookups[i - 1].second;
    EXPECT_GE(gap, pause);
    EXPECT_LT(gap, pause + check_time / 2) << "the domain check came on top of the pause";
  }
}

// The service turning rows away: after BLOCKED_ROWS_BEFORE_BACK_OFF of them in
// a row the run waits before the next row, longer each time; a row it does
// not turn away starts the count and the schedule afresh; the run ends once
// the waits are used up. Failures of another kind never count.
class BlockedRunTest : public ScrapeWorkerTest {
 protected:
  // Rows named in `refused` are turned away with that sign, "err" rows fail
  // without one, and every other row gives "-".
  void answer_refusing(std::map<std::string, std::string> refused) {
    settings_.lookup = [this, refused = std::move(refused)](std::string_view link, platform::HttpSession&) {
      looked_up_.emplace_back(link);
      if (on_lookup_) on_lookup_(link);
      const std::string name(link.substr(link.rfind('@') + 1));
      // A refused row and an "err" row are both stored as "Error Fetching". What sets them apart
      // is the sign, which goes into the outcome and into the last field of the reading and is
      // left out for an "err" row.
      if (const auto sign = refused.find(name); sign != refused.end()) {
        return discovery::ProfileReading{
            discovery::outcome_of(discovery::OutcomeKind::error_fetching, sign->second), {}, sign->second};
      }
      return discovery::ProfileReading{
          discovery::outcome_of(name.starts_with("err") ? discovery::OutcomeKind::error_fetching
                                                        : discovery::OutcomeKind::no_address),
          {},
          {}};
    };
  }

  static std::string waiting(const std::string& rows, const std::string& wait, int next_row) {
    return "[*] The service is limiting requests (" + rows + "). Waiting " + wait + " before row " +
           std::to_string(next_row) + "; press Stop to end the run.";
  }

  static constexpr std::string_view CARRY_ON =
      " Stopped; press Start later to carry on. Rows that ended with \"Error Fetching\" are looked up again.";
};

TEST_F(BlockedRunTest, WaitsLongerEachTimeThenEndsTheRun) {
  csv_ = directory_.write("creators.csv", "Username\na\nb\nc\nd\ne\nf\n");
  // Rows 2 to 4 are three refusals in a row and bring the first wait. Row 5 is refused as well and
  // brings the second at once, without three new refusals. After row 6 both waits are used up, so
  // the run ends and row 7 is not looked up.
  answer_refusing({{"a", "HTTP 429"},
                   {"b", "HTTP 429"},
                   {"c", "firewall challenge page"},
                   {"d", "HTTP 429"},
                   {"e", "HTTP 429"}});
  settings_.when_blocked.waits = {std::chrono::seconds(1), std::chrono::seconds(1)};
  const Lines lines = run(2, std::nullopt);
  // These lines stand among those of the rows. The range of rows grows from one wait to the next,
  // and a sign that came several times is named once.
  EXPECT_THAT(lines, ::testing::IsSupersetOf(
                         {waiting("HTTP 429, firewall challenge page on rows 2 to 4", "1 second", 5),
                          waiting("HTTP 429, firewall challenge page on rows 2 to 5", "1 second", 6)}));
  EXPECT_THAT(std::vector(lines.end() - 2, lines.end()),
              ElementsAre("[!] The service is still limiting requests after 2 seconds of waiting." +
                              std::string(CARRY_ON),
                          FINISHED));
  EXPECT_EQ(outcome_, RunOutcome::blocked);
  EXPECT_EQ(looked_up_.size(), 5U);
  EXPECT_THAT(stored_results(), ElementsAre("Error Fetching", "Error Fetching", "Error Fetching",
                                            "Error Fetching", "Error Fetching", ""));
  // While it waits, the progress says until when, and the time left counts the wait.
  const auto during_wait = std::find_if(progress_.begin(), progress_.end(), [](const RunProgress& figures) {
    return figures.resumes_at.has_value();
  });
  // Checked before the iterator is used. In the comparison below, an estimate that is missing
  // counts as smaller than a duration and fails it.
  ASSERT_NE(during_wait, progress_.end());
  EXPECT_GE(during_wait->remaining, std::chrono::seconds(1));
  EXPECT_EQ(progress_.back().phase, RunProgress::Phase::blocked);
  // The window learns why each row failed.
  ASSERT_GE(rows_.size(), 6U);
  // Each row gives two updates, so index 5 is the second one of the third row, the one that was
  // refused with the challenge page.
  EXPECT_EQ(rows_[5].reason, "firewall challenge page");
  EXPECT_FALSE(progress_.back().resumes_at);
}

TEST_F(BlockedRunTest, OnlyUnbrokenRefusalsCountAndAnyOtherRowStartsAfresh) {
  // Refusals broken by a plain failure or by a result, a wait, and after a
  // result the schedule's first wait again.
  csv_ = directory_.write("creators.csv", "Username\na\nb\nerr\nc\nd\nok\ne\nf\ng\nok2\nh\ni\nj\nlast\n");
  // a and b are broken off by the plain failure in row 4, and c and d by the result in row 7, so
  // neither pair leads to a wait. Rows 8 to 10 are the first three in a row, and rows 12 to 14 the
  // next, after the result in row 11.
  answer_refusing({{"a", "HTTP 429"},
                   {"b", "HTTP 429"},
                   {"c", "HTTP 403"},
                   {"d", "HTTP 403"},
                   {"e", "HTTP 429"},
                   {"f", "HTTP 429"},
                   {"g", "HTTP 429"},
                   {"h", "HTTP 429"},
                   {"i", "HTTP 429"},
                   {"j", "HTTP 429"}});
  // The waits differ so that the log shows which one was used: without a fresh start after row 11,
  // the second would read "30 seconds".
  settings_.when_blocked.waits = {std::chrono::seconds(1), std::chrono::seconds(30)};
  const Lines lines = run(2, std::nullopt);
  std::vector<std::string> waits;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(waits),
               [](const std::string& line) { return line.starts_with("[*] The service"); });
  EXPECT_THAT(waits, ElementsAre(waiting("HTTP 429 on rows 8 to 10", "1 second", 11),
                                 waiting("HTTP 429 on rows 12 to 14", "1 second", 15)));
  EXPECT_EQ(outcome_, RunOutcome::finished);
  EXPECT_EQ(looked_up_.size(), 14U);
}

TEST_F(BlockedRunTest, StopEndsAWaitAtOnce) {
  csv_ = directory_.write("creators.csv", "Username\na\nb\nc\nd\n");
  answer_refusing({{"a", "HTTP 429"}, {"b", "HTTP 429"}, {"c", "HTTP 429"}});
  settings_.when_blocked.waits = {std::chrono::minutes(5)};
  // Declared outside the hook on purpose. A jthread joins when it is destroyed, so one local to
  // the hook would hold the lookup until the stop had been made, and the stop would miss the wait.
  std::jthread stopper;
  on_lookup_ = [&](std::string_view) {
    // The third refusal is what starts the wait. The thread gives the run 200 ms to get from this
    // lookup into it before it presses Stop.
    if (looked_up_.size() == 3) {
      stopper = std::jthread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop_.request_stop();
      });
    }
  };
  const auto started = std::chrono::steady_clock::now();
  const Lines lines = run(2, std::nullopt);
  // Far short of the 5 minutes, with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // Stop's own line comes from the stopping thread, so its place among these may vary.
  EXPECT_THAT(
      std::vector(lines.end() - 5, lines.end()),
      ::testing::UnorderedElementsAre(
          waiting("HTTP 429 on rows 2 to 4", "5 minutes", 5), STOPPING, "[*] Scraping stopped.",
          "[*] Stopped before row 5: 1 row of the range is left. Press Start to carry on.", FINISHED));
  EXPECT_EQ(outcome_, RunOutcome::stopped);
}

TEST_F(BlockedRunTest, StopModeEndsAtTheFirstDetectionAndAWaitNeedsARowAfterIt) {
  csv_ = directory_.write("creators.csv", "Username\na\nb\nc\nd\n");
  answer_refusing({{"a", "HTTP 429"}, {"b", "HTTP 429"}, {"c", "HTTP 429"}});
  // With `stop` set, the third refusal in a row ends the run where it would otherwise have waited,
  // so row 5 is not looked up.
  settings_.when_blocked = {.stop = true, .waits = {}};
  const Lines lines = run(2, std::nullopt);
  EXPECT_THAT(
      std::vector(lines.end() - 2, lines.end()),
      ElementsAre("[!] The service is limiting requests (HTTP 429 on rows 2 to 4)." + std::string(CARRY_ON),
                  FINISHED));
  EXPECT_EQ(outcome_, RunOutcome::blocked);
  EXPECT_EQ(looked_up_.size(), 3U);

  // The third refusal on the range's last row to look up: nothing left to wait for.
  csv_ = directory_.write("last.csv", "Username,Email\na,\nb,\nc,\nd,-\n");
  looked_up_.clear();
  // `stop` is still set, and row 4 is the third refusal in a row. Row 5 already has a final result
  // and needs no lookup, so the run passes it and counts as finished, not blocked.
  EXPECT_EQ(run(2, std::nullopt).back(), FINISHED);
  EXPECT_EQ(outcome_, RunOutcome::finished);
}

}  // namespace
}  // namespace pellmoor::runs
