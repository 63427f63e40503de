#include "platform/files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <new>
#include <optional>

#include "platform/errors.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace pellmoor::platform {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::limit_address_space;
using pellmoor::test_support::run_in_child;
using pellmoor::test_support::running_under_sanitizer;
using pellmoor::test_support::TemporaryDirectory;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

int error_number_of(const auto& action) {
  try {
    action();
  } catch (const IoError& error) {
    return error.error_number();
  }
  return 0;
}

unsigned permission_bits(const std::filesystem::path& file) {
  struct stat status {};
  stat(file.c_str(), &status);
  return status.st_mode & 07777U;
}

TEST(ReadFileTest, ReturnsTheBytesAsStored) {
  const TemporaryDirectory directory;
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
    EXPECT_EQ(error.error_number(), ENOENT);
    EXPECT_EQ(std::string(error.what()), "No such file or directory: '" + missing.string() + "'");
  }
  EXPECT_EQ(error_number_of([&] { read_file(directory.path()); }), EISDIR);
}

TEST(ReadFileTest, RefusesPipesAndOversizedFilesBeforeReadingThem) {
  const TemporaryDirectory directory;
  // With no writer, a read of a pipe would wait for ever.
  const std::filesystem::path pipe = directory.path() / "x.csv";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THROW(
      {
        try {
          read_file(pipe);
        } catch (const ValidationError& error) {
          EXPECT_EQ(std::string(error.what()), "Not a regular file: '" + pipe.string() + "'");
          throw;
        }
      },
      ValidationError);

  const ReadOptions limit{.max_bytes = 4, .too_large_message = "too large"};
  EXPECT_EQ(read_file(directory.write("four", "abcd"), limit), "abcd");
  EXPECT_THROW(read_file(directory.write("five", "abcde"), limit), ValidationError);
}

TEST(ReadFileTest, Utf8IsCheckedAcrossReadStepsAndStopsAtTheFirstInvalidByte) {
  const TemporaryDirectory directory;
  const ReadOptions utf8{.utf8 = true};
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
  for (const std::size_t before : {STEP - 1, STEP - 2, STEP - 3}) {
    const std::string text = std::string(before, 'a') + "\xF0\x9F\x98\x80\xC3\xA9z";
    EXPECT_EQ(decoding_error(text), "") << before;
    EXPECT_EQ(read_file(directory.path() / "text.csv", utf8), text);
  }
  EXPECT_EQ(decoding_error(std::string(STEP + 5, 'a') + "\xC3"),
            "The file is not valid UTF-8 text: byte 0xC3 at byte offset 1048581 cannot be decoded.");
  EXPECT_EQ(decoding_error(std::string(STEP - 1, 'a') + "\xC3" + "a"),
            "The file is not valid UTF-8 text: byte 0xC3 at byte offset 1048575 cannot be decoded.");
  EXPECT_EQ(decoding_error("\xEF\xBB\xBF"
                           "a\xFF"
                           "b"),
            "The file is not valid UTF-8 text: byte 0xFF at byte offset 4 cannot be decoded.");
}

// A large file with an invalid byte at its start is given up on at once, not
// first read whole: under a memory limit far below its size, the error is
// still the decoding error.
TEST(ReadFileTest, InvalidByteEndsTheReadBeforeTheRestIsGivenMemory) {
  if (running_under_sanitizer()) GTEST_SKIP() << "sanitizers reserve more address space than the limit";
  const TemporaryDirectory directory;
  const std::filesystem::path large = directory.write("large.csv", "a\xFF");
  std::filesystem::resize_file(large, std::uintmax_t{900} << 20U);  // sparse: no disk space taken
  const int outcome = run_in_child([&] {
    limit_address_space(std::size_t{256} << 20U);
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

TEST(FileStampTest, ChangesWithWritesAndReplacementsButNotWithReads) {
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("creators.csv", "Link\n");
  FileVersion read;
  read_file(file, {.opened = &read});
  const FileStamp opened = read.stamp;
  EXPECT_EQ(file_stamp(file), opened);
  EXPECT_FALSE(file_stamp(directory.path() / "missing.csv"));

  // Each of these is another program's change, also when the size stays the same.
  std::ofstream(file, std::ios::app) << "x";
  EXPECT_NE(file_stamp(file), opened);
  const std::optional<FileStamp> appended = file_stamp(file);
  const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_NE(file_stamp(file), appended);
  const std::optional<FileStamp> touched = file_stamp(file);
  std::filesystem::rename(directory.write("other.csv", "Link\nx"), file);
  EXPECT_NE(file_stamp(file), touched);
}

TEST(TemporaryFileTest, IsCreatedExclusivelyForItsOwnerAndRemovedUnlessItReplacedATarget) {
  const TemporaryDirectory directory;
  {
    TemporaryFile first(directory.path(), "morrowline-", ".csv");
    const TemporaryFile second(directory.path(), "morrowline-", ".csv");
    EXPECT_EQ(first.path().parent_path(), directory.path());
    EXPECT_THAT(first.path().filename().string(), MatchesRegex("morrowline-[a-z0-9]{12}\\.csv"));
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(permission_bits(first.path()), 0600U);
    first.write("partial");
  }
  EXPECT_TRUE(directory.entries().empty());
}

TEST(TemporaryFileTest, ReplaceRenamesOverTheTargetWithTheNewFilesPermissions) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.write("creators.csv", "old content");
  chmod(target.c_str(), 0644);
  {
    TemporaryFile file(directory.path(), "morrowline-", ".csv");
    file.write("new ");
    file.write("content");
    file.replace(target);
  }
  EXPECT_EQ(file_bytes(target), "new content");
  EXPECT_EQ(permission_bits(target), 0600U);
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

  struct stat saved {};
  ASSERT_EQ(stat(target.c_str(), &saved), 0);
  std::fstream(target, std::ios::in | std::ios::out | std::ios::binary) << "FIRST";
  const timespec times[2] = {{0, UTIME_OMIT}, saved.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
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
    file.replace(directory.path() / "new.csv");
  }
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("new.csv"));
  EXPECT_EQ(file_bytes(directory.path() / "new.csv"), "content");
}

TEST(TemporaryFileTest, FailuresLeaveNoTemporaryFile) {
  const TemporaryDirectory directory;
  const std::filesystem::path not_a_directory = directory.write("plain-file", "x");
  EXPECT_EQ(error_number_of([&] { TemporaryFile file(not_a_directory, "morrowline-", ".csv"); }), ENOTDIR);

  // The rename fails only after the content was written and flushed.
  const std::filesystem::path occupied = directory.path() / "occupied";
  std::filesystem::create_directories(occupied / "inside");
  EXPECT_EQ(error_number_of([&] {
              TemporaryFile file(directory.path(), "morrowline-", ".csv");
              file.write("content");
              file.replace(occupied);
            }),
            EISDIR);
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("plain-file", "occupied"));
  EXPECT_TRUE(std::filesystem::exists(occupied / "inside"));
}

TEST(TemporaryFileTest, RemoveLeftoversTakesOnlyUnlockedFilesOfTheSavesOwnPattern) {
  const TemporaryDirectory directory;
  const std::filesystem::path linked = directory.path() / "elsewhere.csv";
  const std::filesystem::path folder = directory.path() / "folder";
  std::filesystem::create_directories(folder);
  const auto put = [&](const std::string& name) { std::ofstream(folder / name) << "partial"; };
  for (const char* name : {"morrowline-0123456789ab.csv", "morrowline-zzzzzzzzzzzz.csv"}) put(name);
  const std::vector<std::string> kept = {
      "morrowline-0123456789a.csv",    // random part one short
      "morrowline-0123456789abc.csv",  // one long
      "morrowline-0123456789AB.csv",   // upper case, which the save never uses
      "morrowline-0123456789a_.csv",   // nor this
      "morrowline-0123456789ab.csv.bak", "xmorrowline-0123456789ab.csv",
      "morrowline-0123456789ab.tsv",     "creators.csv",
  };
  for (const std::string& name : kept) put(name);
  std::filesystem::create_directory(folder / "morrowline-directory000.csv");
  std::ofstream(linked) << "not ours";
  std::filesystem::create_symlink(linked, folder / "morrowline-symlink00000.csv");
  // A writer in another process, holding its file's lock.
  put("morrowline-heldbywriter.csv");
  const auto held = FileLock::try_lock(folder / "morrowline-heldbywriter.csv");
  ASSERT_TRUE(held);
  TemporaryFile live(folder, "morrowline-", ".csv");
  live.write("in progress");

  TemporaryFile::remove_leftovers(folder, "morrowline-", ".csv");

  std::vector<std::string> expected = kept;
  for (const char* name :
       {"morrowline-directory000.csv", "morrowline-symlink00000.csv", "morrowline-heldbywriter.csv"})
    expected.emplace_back(name);
  expected.push_back(live.path().filename().string());
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    entries.push_back(entry.path().filename().string());
  EXPECT_THAT(entries, UnorderedElementsAreArray(expected));
  EXPECT_EQ(file_bytes(linked), "not ours");
  live.replace(folder / "creators.csv");
  EXPECT_EQ(file_bytes(folder / "creators.csv"), "in progress");
}

// Where another machine's lock cannot be seen, only files too old to be a live
// save's may go.
TEST(TemporaryFileTest, RemoveLeftoversWithAMinimumAgeSparesYoungFiles) {
  const TemporaryDirectory directory;
  const std::filesystem::path young = directory.write("morrowline-young0000000.csv", "partial");
  const std::filesystem::path old = directory.write("morrowline-old000000000.csv", "partial");
  const timespec eleven_minutes_ago[2] = {{0, UTIME_OMIT}, {time(nullptr) - 660, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), eleven_minutes_ago, 0), 0);

  TemporaryFile::remove_leftovers(directory.path(), "morrowline-", ".csv",
                                  TemporaryFile::NETWORK_LEFTOVER_AGE);
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("morrowline-young0000000.csv"));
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
  FileLock moved = std::move(*first);
  EXPECT_FALSE(first->held());
  EXPECT_FALSE(FileLock::try_lock(path));
  moved.release();
  EXPECT_TRUE(FileLock::try_lock(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(error_number_of([&] { FileLock::try_lock(directory.path() / "missing" / "run.lock"); }), ENOENT);
}

}  // namespace
}  // namespace pellmoor::platform
