/*
 * Checks reading, stamping, replacing and locking files against a real temporary folder for each
 * test. A read can report the version of the file it opened, and a later replace takes that
 * version and refuses to overwrite a target that has changed since. New content goes into a
 * temporary file beside the target, which is then renamed over it, or removed if that never
 * happens. File locks mark temporary files still in use, so a clean-up can tell them from
 * leftovers. Tests that need permission bits or a memory limit are left out on Windows.
 */
#include "platform/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <new>
#include <optional>

#include "platform/errors.h"
#include "support/child_process.h"
#include "support/regex_matcher.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace pellmoor::platform {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::running_under_sanitizer;
using pellmoor::test_support::TemporaryDirectory;
namespace errors = pellmoor::test_support::errors;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Gives 0 when the action succeeds, so comparing with an error number also fails if nothing was
// thrown. Exceptions other than IoError pass through to the test.
int error_number_of(const auto& action) {
  try {
    action();
  } catch (const IoError& error) {
    return error.error_number();
  }
  return 0;
}

#ifndef _WIN32
unsigned permission_bits(const std::filesystem::path& file) {
  struct stat status {};
  stat(file.c_str(), &status);
  // The mask drops the file type and keeps the permission bits with the set-id and sticky bits.
  return status.st_mode & 07777U;
}
#endif

TEST(ReadFileTest, ReturnsTheBytesAsStored) {
  const TemporaryDirectory directory;
  // The length is given because the text holds a zero byte, where a plain literal would end. The
  // literal is split after the mark because a hex escape would take the following "a" as one more
  // digit.
  const std::string bytes(
      "\xEF\xBB\xBF"
      "a\r\nb\rc\0d\xFF",
      12);
  EXPECT_EQ(read_file(directory.write("data.bin", bytes)), bytes);
  EXPECT_EQ(read_file(directory.write("empty", "")), "");
}

TEST(ReadFileTest, FailuresNameTheErrorAndThePath) {
  const TemporaryDirectory directory;
  const std::filesystem::path missing = directory.path() / "missing.csv";
  try {
    read_file(missing);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.error_number(), errors::NO_SUCH_FILE);
    EXPECT_EQ(std::string(error.what()),
              system_error_message(errors::NO_SUCH_FILE) + ": " + quoted_literal(path_text(missing)));
  }
  // The number for opening a folder as a file differs between systems, so it comes from the test
  // support.
  EXPECT_EQ(error_number_of([&] { read_file(directory.path()); }), errors::FOLDER_AS_FILE);
}

TEST(ReadFileTest, RefusesPipesAndOversizedFilesBeforeReadingThem) {
  const TemporaryDirectory directory;
  // With no writer, a read of a pipe would wait for ever.
  const test_support::NamedPipe pipe(directory.path() / "x.csv");
  // The inner handler checks the message and throws again, so the outer macro can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          read_file(pipe.path());
        } catch (const ValidationError& error) {
          EXPECT_EQ(std::string(error.what()),
                    "Not a regular file: " + quoted_literal(path_text(pipe.path())));
          throw;
        }
      },
      ValidationError);

  // The limit itself is allowed: four bytes pass and five are refused.
  const ReadOptions limit{.max_bytes = 4, .too_large_message = "too large"};
  EXPECT_EQ(read_file(directory.write("four", "abcd"), limit), "abcd");
  EXPECT_THROW(read_file(directory.write("five", "abcde"), limit), ValidationError);
}

TEST(ReadFileTest, Utf8IsCheckedAcrossReadStepsAndStopsAtTheFirstInvalidByte) {
  const TemporaryDirectory directory;
  const ReadOptions utf8{.utf8 = true};
  // Gives the message of the decoding error, or an empty text when the file was read without one.
  const auto decoding_error = [&](const std::string& bytes) -> std::string {
    try {
      read_file(directory.write("text.csv", bytes), utf8);
    } catch (const DecodingError& error) {
      return error.what();
    }
    return "";
  };
  // Characters cut by the boundary of a 1 MiB read step, then cut by the end of the file.
  constexpr std::size_t STEP = std::size_t{1} << 20;
  // The four-byte character starts one, two or three bytes before the boundary, so each way of
  // cutting it is tried. The two-byte character after it lies wholly in the next step.
  for (const std::size_t before : {STEP - 1, STEP - 2, STEP - 3}) {
    const std::string text = std::string(before, 'a') + "\xF0\x9F\x98\x80\xC3\xA9z";
    EXPECT_EQ(decoding_error(text), "") << before;
    EXPECT_EQ(read_file(directory.path() / "text.csv", utf8), text);
  }
  // The file ends after the first byte of a two-byte character. The offset is that of this first
  // byte: 1048576 + 5 = 1048581.
  EXPECT_EQ(decoding_error(std::string(STEP + 5, 'a') + "\xC3"),
            "The file is not valid UTF-8 text: byte 0xC3 at byte offset 1048581 cannot be decoded.");
  // The lead byte is the last of its read step and only the next step shows that no continuation
  // follows. The error must still name the lead byte, not the "a".
  EXPECT_EQ(decoding_error(std::string(STEP - 1, 'a') + "\xC3" + "a"),
            "The file is not valid UTF-8 text: byte 0xC3 at byte offset 1048575 cannot be decoded.");
  // The byte order mark counts in the offset: three bytes for the mark, one for "a", so the bad
  // byte is at 4.
  EXPECT_EQ(decoding_error("\xEF\xBB\xBF"
                           "a\xFF"
                           "b"),
            "The file is not valid UTF-8 text: byte 0xFF at byte offset 4 cannot be decoded.");
}

#ifndef _WIN32
// A large file with an invalid byte at its start is given up on at once, not
// first read whole: under a memory limit far below its size, the error is
// still the decoding error.
TEST(ReadFileTest, InvalidByteEndsTheReadBeforeTheRestIsGivenMemory) {
  if (running_under_sanitizer()) GTEST_SKIP() << "sanitizers reserve more address space than the limit";
  const TemporaryDirectory directory;
  const std::filesystem::path large = directory.write("large.csv", "a\xFF");
  std::filesystem::resize_file(large, std::uintmax_t{900} << 20U);  // sparse: no disk space taken
  // The limit is set in a child process, so the test program itself stays without one. The results
  // tell the cases apart: 0 for the decoding error, 3 for running out of memory, 4 for a read
  // without error.
  const int outcome = test_support::run_in_child([&] {
    test_support::limit_address_space(std::size_t{256} << 20U);
    try {
      read_file(large, {.utf8 = true});
    } catch (const DecodingError&) {
      return 0;
    } catch (const std::bad_alloc&) {
      return 3;
    }
    return 4;
  });
  EXPECT_EQ(outcome, 0);
}
#endif

TEST(FileStampTest, ChangesWithWritesAndReplacementsButNotWithReads) {
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("creators.csv", "Link\n");
  FileVersion read;
  // The version belongs to the file as this read opened it, and the read itself must not alter the
  // stamp.
  read_file(file, {.opened = &read});
  const FileStamp opened = read.stamp;
  EXPECT_EQ(file_stamp(file), opened);
  EXPECT_FALSE(file_stamp(directory.path() / "missing.csv"));

  // Each of these is another program's change, also when the size stays the same.
  std::ofstream(file, std::ios::app) << "x";
  EXPECT_NE(file_stamp(file), opened);
  const std::optional<FileStamp> appended = file_stamp(file);
  // Only the modification time changes here, while size and identity stay.
  test_support::set_modification_time(file, std::chrono::seconds(12345));
  EXPECT_NE(file_stamp(file), appended);
  const std::optional<FileStamp> touched = file_stamp(file);
  // The new file has the same six bytes as the old one, so the content cannot be what makes the
  // stamp differ.
  std::filesystem::rename(directory.write("other.csv", "Link\nx"), file);
  EXPECT_NE(file_stamp(file), touched);
}

// The identity is the file's (device and inode; volume serial and file index
// on Windows), whatever name leads to it, so a file put in its place differs
// even with the same size and time.
TEST(FileStampTest, IdentityFollowsTheFileNotTheName) {
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("creators.csv", "Link\n");
  std::filesystem::create_hard_link(file, directory.path() / "second-name.csv");
  const std::optional<FileStamp> original = file_stamp(file);
  ASSERT_TRUE(original);
  EXPECT_EQ(file_stamp(directory.path() / "second-name.csv"), original);
  // A rename leaves the file itself in place under a new name, so the stamp stays equal.
  std::filesystem::rename(file, directory.path() / "moved.csv");
  EXPECT_EQ(file_stamp(directory.path() / "moved.csv"), original);

  const std::filesystem::path copy = directory.path() / "copy.csv";
  std::filesystem::copy_file(directory.path() / "moved.csv", copy);
  // Size and time are made equal on both files, so the identity is the only part left that can
  // differ.
  test_support::set_modification_time(copy, std::chrono::seconds(12345));
  test_support::set_modification_time(directory.path() / "moved.csv", std::chrono::seconds(12345));
  const std::optional<FileStamp> copied = file_stamp(copy);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->device, original->device);
  EXPECT_NE(copied->file, original->file);
  EXPECT_EQ(copied->size, original->size);
  EXPECT_EQ(copied->modified, file_stamp(directory.path() / "moved.csv")->modified);
}

TEST(TemporaryFileTest, IsCreatedExclusivelyForItsOwnerAndRemovedUnlessItReplacedATarget) {
  const TemporaryDirectory directory;
  {
    TemporaryFile first(directory.path(), "morrowline-", ".csv");
    // Same folder, prefix and ending as the first, so only the random part keeps the two names
    // apart.
    const TemporaryFile second(directory.path(), "morrowline-", ".csv");
    EXPECT_EQ(first.path().parent_path(), directory.path());
    EXPECT_THAT(first.path().filename().string(),
                test_support::FullyMatches("morrowline-[a-z0-9]{12}\\.csv"));
    EXPECT_NE(first.path(), second.path());
#ifndef _WIN32
    EXPECT_EQ(permission_bits(first.path()), 0600U);
#endif
    // Never put in place of a target, so the file must be gone when the block ends, even with
    // content in it.
    first.write("partial");
  }
  EXPECT_TRUE(directory.entries().empty());
}

TEST(TemporaryFileTest, ReplaceRenamesOverTheTargetWithTheNewFilesPermissions) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.write("creators.csv", "old content");
#ifndef _WIN32
  // Wider rights than a temporary file has, so the 0600 found afterwards can only come from the
  // new file.
  chmod(target.c_str(), 0644);
#endif
  {
    TemporaryFile file(directory.path(), "morrowline-", ".csv");
    file.write("new ");
    file.write("content");
    file.replace(target);
  }
  EXPECT_EQ(file_bytes(target), "new content");
#ifndef _WIN32
  EXPECT_EQ(permission_bits(target), 0600U);
#endif
  // The temporary name is gone: the file was renamed, not copied.
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("creators.csv"));
}

TEST(TemporaryFileTest, ReplaceGivesTheNewStampAndRefusesATargetChangedSinceTheLastOne) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.write("creators.csv", "first");
  FileVersion version;
  read_file(target, {.opened = &version});
  {
    TemporaryFile file(directory.path(), "morrowline-", ".csv");
    file.write("second");
    // Braces are evaluated from left to right, so the replace is checked against the old version
    // before the clock is read. The new version then stands for this program's own save, which
    // must not count as a foreign change next time.
    version = {file.replace(target, version), file_clock_now(), content_hash("second")};
  }
  EXPECT_EQ(file_bytes(target), "second");
  EXPECT_EQ(file_stamp(target), version.stamp);

  std::ofstream(target, std::ios::app) << " and theirs";
  EXPECT_THROW(
      {
        TemporaryFile file(directory.path(), "morrowline-", ".csv");
        file.write("third");
        file.replace(target, version);
      },
      FileChangedError);
  // The refused save left the other program's text as it was.
  EXPECT_EQ(file_bytes(target), "second and theirs");
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("creators.csv"));
}

// On a file system that keeps whole seconds, an edit of the same size within
// the second of the last save leaves every part of the stamp as it was.
TEST(TemporaryFileTest, ReplaceRefusesASameSizeEditThatKeptTheStamp) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.write("creators.csv", "first");
  FileVersion version;
  read_file(target, {.opened = &version});
  EXPECT_TRUE(is_unchanged(target, version));

  // Opened for reading and writing, the file is not cut to zero, so the five bytes are overwritten
  // in place and identity and size stay the same.
  std::fstream(target, std::ios::in | std::ios::out | std::ios::binary) << "FIRST";
  test_support::set_modification_time(target, version.stamp.modified);
  // Makes sure the case is the intended one: with equal stamps, only the content can reveal the
  // edit.
  ASSERT_EQ(file_stamp(target), version.stamp);

  EXPECT_FALSE(is_unchanged(target, version));
  EXPECT_THROW(
      {
        TemporaryFile file(directory.path(), "morrowline-", ".csv");
        file.write("second");
        file.replace(target, version);
      },
      FileChangedError);
  EXPECT_EQ(file_bytes(target), "FIRST");
}

TEST(TemporaryFileTest, ReplaceCreatesAMissingTarget) {
  const TemporaryDirectory directory;
  {
    TemporaryFile file(directory.path(), "morrowline-", ".csv");
    file.write("content");
    // Without an expected version there is nothing to compare, so a missing target is no error.
    file.replace(directory.path() / "new.csv");
  }
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("new.csv"));
  EXPECT_EQ(file_bytes(directory.path() / "new.csv"), "content");
}

TEST(TemporaryFileTest, FailuresLeaveNoTemporaryFile) {
  const TemporaryDirectory directory;
  const std::filesystem::path not_a_directory = directory.write("plain-file", "x");
  // The failure comes from the constructor, before a temporary file exists.
  EXPECT_EQ(error_number_of([&] { TemporaryFile file(not_a_directory, "morrowline-", ".csv"); }),
            errors::FILE_AS_FOLDER);

  // The rename fails only after the content was written and flushed.
  const std::filesystem::path occupied = directory.path() / "occupied";
  // A folder that is not empty cannot be replaced by renaming a file over it.
  std::filesystem::create_directories(occupied / "inside");
  EXPECT_EQ(error_number_of([&] {
              TemporaryFile file(directory.path(), "morrowline-", ".csv");
              file.write("content");
              file.replace(occupied);
            }),
            errors::REPLACE_FOLDER);
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("plain-file", "occupied"));
  EXPECT_TRUE(std::filesystem::exists(occupied / "inside"));
}

TEST(TemporaryFileTest, RemoveLeftoversTakesOnlyUnlockedFilesOfTheSavesOwnPattern) {
  const TemporaryDirectory directory;
  const std::filesystem::path linked = directory.path() / "elsewhere.csv";
  const std::filesystem::path folder = directory.path() / "folder";
  std::filesystem::create_directories(folder);
  const auto put = [&](const std::string& name) { std::ofstream(folder / name) << "partial"; };
  // The two names that match the pattern and have no holder, so they are the ones that must go.
  for (const char* name : {"morrowline-0123456789ab.csv", "morrowline-zzzzzzzzzzzz.csv"}) put(name);
  // Each name breaks the pattern in one way: length, letter case, a foreign character, or text
  // before or after it. All must survive.
  const std::vector<std::string> kept = {
      "morrowline-0123456789a.csv",    // random part one short
      "morrowline-0123456789abc.csv",  // one long
      "morrowline-0123456789CD.csv",   // upper case, which the save never uses
      "morrowline-0123456789a_.csv",   // nor this
      "morrowline-0123456789ab.csv.bak", "xmorrowline-0123456789ab.csv",
      "morrowline-0123456789ab.tsv",     "creators.csv",
  };
  for (const std::string& name : kept) put(name);
  // The name fits the pattern with its twelve characters, but a folder is not a file left by a
  // save.
  std::filesystem::create_directory(folder / "morrowline-directory000.csv");
  std::ofstream(linked) << "not ours";
  // Some systems allow links only with special rights, so the result decides whether the link is
  // expected later.
  const bool linking =
      test_support::create_symlink_if_allowed(linked, folder / "morrowline-symlink00000.csv");
  // A writer in another process, holding its file's lock.
  put("morrowline-heldbywriter.csv");
  const test_support::WriterHold held(folder / "morrowline-heldbywriter.csv");
  ASSERT_TRUE(held);
  // This process's own unfinished save, which the clean-up must spare like the one held by another
  // process.
  TemporaryFile live(folder, "morrowline-", ".csv");
  live.write("in progress");

  TemporaryFile::remove_leftovers(folder, "morrowline-", ".csv");

  std::vector<std::string> expected = kept;
  for (const char* name : {"morrowline-directory000.csv", "morrowline-heldbywriter.csv"})
    expected.emplace_back(name);
  if (linking) expected.emplace_back("morrowline-symlink00000.csv");
  // The random name is known only at run time, so it is added from the file itself.
  expected.push_back(live.path().filename().string());
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    entries.push_back(entry.path().filename().string());
  EXPECT_THAT(entries, UnorderedElementsAreArray(expected));
  // The clean-up must not reach through the link to a file outside the folder.
  EXPECT_EQ(file_bytes(linked), "not ours");
  // The spared file can still be finished, so the clean-up did not disturb it.
  live.replace(folder / "creators.csv");
  EXPECT_EQ(file_bytes(folder / "creators.csv"), "in progress");
}

// Where another machine's lock cannot be seen, only files too old to be a live
// save's may go.
TEST(TemporaryFileTest, RemoveLeftoversWithAMinimumAgeSparesYoungFiles) {
  const TemporaryDirectory directory;
  const std::filesystem::path young = directory.write("morrowline-young0000000.csv", "partial");
  const std::filesystem::path old = directory.write("morrowline-old000000000.csv", "partial");
  // Eleven minutes old, which is beyond the minimum age used below.
  test_support::set_modification_time(old, std::chrono::seconds(time(nullptr) - 660));

  TemporaryFile::remove_leftovers(directory.path(), "morrowline-", ".csv",
                                  TemporaryFile::NETWORK_LEFTOVER_AGE);
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("morrowline-young0000000.csv"));
  // Without a minimum age the young file goes as well, so it was its age alone that spared it.
  TemporaryFile::remove_leftovers(directory.path(), "morrowline-", ".csv");
  EXPECT_TRUE(directory.entries().empty());
}

TEST(FileLockTest, KeepsOtherHoldersOutUntilReleased) {
  const TemporaryDirectory directory;
  const std::filesystem::path path = directory.path() / "run.lock";
  std::optional<FileLock> first = FileLock::try_lock(path);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->held());
  // Another open in this process counts as another holder, as one in another process would.
  EXPECT_FALSE(FileLock::try_lock(path));
  // Moving hands the lock over without letting go in between: the old object no longer holds it,
  // but others are still kept out.
  FileLock moved = std::move(*first);
  EXPECT_FALSE(first->held());
  EXPECT_FALSE(FileLock::try_lock(path));
  moved.release();
  // The lock taken here is a temporary and is released again at the end of the statement.
  EXPECT_TRUE(FileLock::try_lock(path));
  // The file stays after the release, so its presence says nothing about whether the lock is held.
  EXPECT_TRUE(std::filesystem::exists(path));
  // A lock held by others gives an empty result, but a file that cannot be created throws, so
  // callers can tell the two apart.
  EXPECT_EQ(error_number_of([&] { FileLock::try_lock(directory.path() / "missing" / "run.lock"); }),
            errors::NO_SUCH_FOLDER);
}

}  // namespace
}  // namespace pellmoor::platform
