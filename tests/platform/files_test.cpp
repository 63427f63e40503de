#include "platform/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>

#include "platform/errors.h"
#include "support/temporary_directory.h"

namespace pellmoor::platform {
namespace {

using pellmoor::test_support::file_bytes;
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
