/*
 * Checks the step between the fields a user fills in and a run. check_start takes the chosen path,
 * the two row texts and a folder for locks, and gives back either a refusal to show or a request
 * with a cleaned-up range and the file's run lock. The tests use real files in a temporary folder,
 * because the answer depends on the file's content, its permissions and who holds its lock.
 * Several inputs are wrong in more than one way, which pins the order of the checks. Where
 * permissions are tested with POSIX modes, the checks run in a child process under another user.
 */
#include "runs/run_start.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/system_files.h"  // windows.h there
#include "support/temporary_directory.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace pellmoor::runs {
namespace {

using pellmoor::test_support::TemporaryDirectory;

// Numbers too long for 64 bits end at this bound in either direction. The lower bound is -MAX, one
// above the type's minimum, so its negation fits the type too.
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

// A number that is too large still counts as a number and saturates, while "2.5" is refused
// because it is not whole. Leading zeros do not switch to octal, and at most one sign is taken.
// The bytes C2 A0 are a no-break space, so trimming has to know more than ASCII blanks.
TEST(RunStartTest, RowNumbersAcceptSignsAndWhiteSpaceAndSaturate) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"2", 2},
      {"  +17\t", 17},
      {"\xC2\xA0-3 ", -3},
      {"007", 7},
      {"99999999999999999999999999999999", MAX},
      {"-99999999999999999999999999999999", -MAX},
      {"2.5", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1 2", std::nullopt},
      {"--2", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit is not a decimal digit here
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_row_number(text), expected) << text;
}

TEST(RunStartTest, RefusalsComeInTheirOrder) {
  const TemporaryDirectory directory;
  const auto rows = directory.write("rows.csv", "Username\nmira\nkim\n");
  const auto empty = directory.write("empty.csv", "Username\n");
  const auto no_link = directory.write("no_link.csv", "Name\nmira\n");
  // Several rows break a later rule too, and the expected text shows which check speaks first. The
  // file without a link column is refused for that although both row fields are "x", and the empty
  // list is refused for "letters" before its lack of rows is mentioned. A blank start stands for
  // row 2, which is why an end of 1 lies before it.
  const struct {
    std::optional<std::filesystem::path> path;
    const char* start;
    const char* end;
    std::string refusal;
  } cases[] = {
      {std::nullopt, "2", "", "[!] Choose a valid CSV file first."},
      {directory.path() / "gone.csv", "2", "", "[!] Choose a valid CSV file first."},
      {directory.path(), "2", "", "[!] Choose a valid CSV file first."},
      {no_link, "x", "x",
       "[!] Could not read the selected CSV: CSV needs a Profile_URL, Link, URL, or Username column."},
      {empty, "letters", "", "[!] Start Row must be a number (e.g. 2)."},
      {empty, "2", "2.5", "[!] End Row must be a number or left blank for all."},
      {rows, "", "1", "[!] End Row must be greater than or equal to Start Row."},
      {rows, "5", "4", "[!] End Row must be greater than or equal to Start Row."},
      {empty, "2", "", "[!] The selected CSV has no creator rows."},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(check_start(item.path, item.start, item.end, directory.path() / "locks").refusal, item.refusal)
        << item.start << "|" << item.end;
  }
}

TEST(RunStartTest, AcceptedFieldsBecomeTheRunsRange) {
  const TemporaryDirectory directory;
  const auto rows = directory.write("rows.csv", "Username\nmira\nkim\n");
  // Row 1 is the header, so a start of 0, 1 or -40 is raised to 2. A blank end stays empty and
  // means up to the last row. A start of 12 is accepted although the list ends at row 3: whether
  // the range meets the data is left to the run.
  const struct {
    const char* start;
    const char* end;
    std::int64_t first;
    std::optional<std::int64_t> last;
  } cases[] = {
      {"", "", 2, std::nullopt},   {"0", "", 2, std::nullopt},   {"-40", "2", 2, 2},
      {" 3 ", "3", 3, 3},          {"12", "", 12, std::nullopt}, {"2", "99999999999999999999", 2, MAX},
      {"1", " ", 2, std::nullopt},
  };
  for (const auto& item : cases) {
    // An accepted check holds the file's lock, and this object gives it up at the end of each
    // pass. Kept alive, it would make the next pass fail with the refusal for another run on the
    // same CSV.
    const StartCheck check = check_start(rows, item.start, item.end, directory.path() / "locks");
    EXPECT_EQ(check.refusal, "") << item.start;
    EXPECT_EQ(check.request.csv_path, rows);
    EXPECT_EQ(check.request.start_row, item.first) << item.start;
    EXPECT_EQ(check.request.end_row, item.last) << item.end;
  }
}

#ifdef _WIN32
// The folder would let a save replace a file with the read-only attribute;
// Start refuses it instead.
TEST(RunStartTest, ReadOnlyCsvIsRefused) {
  const TemporaryDirectory directory;
  const auto read_only = directory.write("read_only.csv", "Username\nmira\n");
  const auto writable = directory.write("writable.csv", "Username\nmira\n");
  const auto locks = directory.path() / "locks";
  ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(check_start(read_only, "2", "", locks).refusal, read_only_refusal(WINDOW_WORDS));
  // The second file lies in the same folder and differs in the attribute alone, so the refusal
  // above cannot come from the folder.
  EXPECT_EQ(check_start(writable, "2", "", locks).refusal, "");
  // Else the temporary folder could not be removed.
  SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#else
// The folder would let a save replace a read-only file; Start refuses it
// instead. A writable file in a folder that takes no new file would fail at
// its first save, after a lookup; Start refuses that too. Root may write
// anything, so the checks run as another user.
TEST(RunStartTest, ReadOnlyCsvAndFolderWithoutNewFilesAreRefused) {
  const TemporaryDirectory directory;
  const auto read_only = directory.write("read_only.csv", "Username\nmira\n");
  const auto writable = directory.write("writable.csv", "Username\nmira\n");
  const auto closed_folder = directory.path() / "closed";
  std::filesystem::create_directory(closed_folder);
  const auto in_closed_folder = directory.write("closed/creators.csv", "Username\nmira\n");
  const auto link_to_it = directory.path() / "link.csv";
  std::filesystem::create_symlink(in_closed_folder, link_to_it);
  const auto locks = directory.path() / "locks";
  std::filesystem::create_directory(locks);
  // The checks below run as a user who owns none of this, so the scratch folder and the lock
  // folder are opened to everyone. The modes are set after creation because the process's umask
  // would trim them otherwise.
  chmod(directory.path().c_str(), 0777);
  chmod(locks.c_str(), 0777);
  chmod(read_only.c_str(), 0444);
  chmod(writable.c_str(), 0666);
  chmod(in_closed_folder.c_str(), 0666);
  // Closed last, after the CSV has been written into it. Mode 0555 still lets others enter and
  // list the folder but not create files, and the CSV itself is writable, so the folder is the one
  // reason for a refusal.
  chmod(closed_folder.c_str(), 0555);
  // Giving up root cannot be undone, so it happens in a child process. The child answers with a
  // number instead of test assertions: 101 means that it could not change its user, 1 to 4 name
  // the check that went wrong, and 0 means that they passed.
  const int outcome = test_support::run_in_child([&] {
    if (!test_support::become_nobody()) return 101;
    if (check_start(read_only, "2", "", locks).refusal != read_only_refusal(WINDOW_WORDS)) return 1;
    if (check_start(in_closed_folder, "2", "", locks).refusal != folder_refusal(WINDOW_WORDS)) return 2;
    // A save replaces the file that a link leads to, in that file's folder.
    if (check_start(link_to_it, "2", "", locks).refusal != folder_refusal(WINDOW_WORDS)) return 3;
    return check_start(writable, "2", "", locks).refusal.empty() ? 0 : 4;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(read_only_refusal(WINDOW_WORDS),
            "[!] The CSV is read-only. Allow writing to it, or save a copy, and press Start again.");
  EXPECT_EQ(folder_refusal(WINDOW_WORDS),
            "[!] The folder of the CSV does not allow new files, and every save needs one. Move the CSV to a "
            "folder you can write to (for example Documents) and press Start again.");
  EXPECT_EQ(read_only_refusal(COMMAND_LINE_WORDS),
            "[!] The CSV is read-only. Allow writing to it, or save a copy, and run the command again.");
}
#endif

TEST(RunStartTest, AnAcceptedStartHoldsTheFilesRunLock) {
  const TemporaryDirectory directory;
  const auto rows = directory.write("rows.csv", "Username\nmira\n");
  const auto locks = directory.path() / "locks";
  StartCheck first = check_start(rows, "2", "", locks);
  ASSERT_EQ(first.refusal, "");
  EXPECT_TRUE(first.request.lock.held());
  // `first` is still alive and holds the lock, so a second start on the same file is refused
  // whatever its row fields say.
  EXPECT_EQ(check_start(rows, "", "", locks).refusal, "[!] Another run is already working on this CSV.");
  // The other refusals come first and take nothing.
  EXPECT_EQ(check_start(rows, "x", "", locks).refusal, "[!] Start Row must be a number (e.g. 2).");
  // Once released, the lock can be taken again. The refused start for "x" in between must not take
  // it, or the accepted start after it would fail.
  first.request.lock.release();
  EXPECT_EQ(check_start(rows, "x", "", locks).refusal, "[!] Start Row must be a number (e.g. 2).");
  EXPECT_EQ(check_start(rows, "2", "", locks).refusal, "");

  // A plain file in the place of a parent folder makes it impossible to create the lock folder.
  // That failure has its own refusal with the system's reason and the path, and is not mistaken
  // for a lock that another run holds.
  const auto not_a_folder = directory.write("plain-file", "");
  EXPECT_EQ(check_start(rows, "2", "", not_a_folder / "locks").refusal,
            "[!] Could not lock the selected CSV for this run: Not a directory: " +
                platform::quoted_literal(platform::path_text(not_a_folder / "locks")));
}

}  // namespace
}  // namespace pellmoor::runs
