#include "creator_list/run_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "creator_list/creator_csv.h"
#include "platform/errors.h"
#include "support/regex_matcher.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"

namespace pellmoor::creator_list {
namespace {

using pellmoor::test_support::TemporaryDirectory;
using ::testing::UnorderedElementsAreArray;

class RunLockTest : public ::testing::Test {
 protected:
  RunLockTest() {
    csv_ = lists_.write("creators.csv", "Link\nhttps://x.test/@a\n");
    std::filesystem::create_directory(lists_.path() / "sub");
#ifdef _WIN32
    // Windows ignores letter case in names, so this is the same file.
    alias_ = lists_.path() / "CREATORS.CSV";
#else
    alias_ = lists_.path() / "link.csv";
    std::filesystem::create_symlink(csv_, alias_);
#endif
  }
  std::filesystem::path locks() const {
    return data_.path() / "locks";
  }

  TemporaryDirectory lists_;
  TemporaryDirectory data_;
  std::filesystem::path csv_;
  std::filesystem::path alias_;  // another name that leads to csv_
};

TEST_F(RunLockTest, OneHolderPerFileUnderEverySpelling) {
  std::optional<RunLock> run = RunLock::try_acquire(csv_, locks());
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->held());
  for (const std::filesystem::path& other : {csv_, lists_.path() / "sub" / ".." / "creators.csv", alias_}) {
    EXPECT_FALSE(RunLock::try_acquire(other, locks())) << other;
  }
  const auto other_list = lists_.write("other.csv", "Link\n");
  EXPECT_TRUE(RunLock::try_acquire(other_list, locks()));
  run->release();
  EXPECT_TRUE(RunLock::try_acquire(alias_, locks()));
}

// Every save puts a new file in the CSV's place; the claim must stay with the name.
TEST_F(RunLockTest, LockOutlivesSavesAndLeavesNothingBesideTheCsv) {
  const std::optional<RunLock> run = RunLock::try_acquire(csv_, locks());
  ASSERT_TRUE(run);
  save_creator_csv(csv_, {"Link", "Email Scraping"}, {{"https://x.test/@a", "-"}});
  save_creator_csv(csv_, {"Link", "Email Scraping"}, {{"https://x.test/@a", "a@mail.co"}});
  EXPECT_FALSE(RunLock::try_acquire(csv_, locks()));
  std::vector<std::string> expected = {"creators.csv", "sub"};
  if (std::filesystem::is_symlink(alias_)) expected.push_back(alias_.filename().string());
  EXPECT_THAT(lists_.entries(), UnorderedElementsAreArray(expected));
}

// A hard link is the same file under another name; a save then splits it
// from the CSV, and the run's claim on the file it read must still hold.
TEST_F(RunLockTest, HardLinksShareTheLockBeforeAndAfterASave) {
  const std::filesystem::path alias = lists_.path() / "sub" / "alias.csv";
  std::filesystem::create_hard_link(csv_, alias);
  const std::optional<RunLock> run = RunLock::try_acquire(csv_, locks());
  ASSERT_TRUE(run);
  EXPECT_FALSE(RunLock::try_acquire(alias, locks()));
  save_creator_csv(csv_, {"Link", "Email Scraping"}, {{"https://x.test/@a", "-"}});
  EXPECT_FALSE(RunLock::try_acquire(alias, locks()));
  EXPECT_FALSE(RunLock::try_acquire(csv_, locks()));
}

TEST_F(RunLockTest, LockFilesAreNamedAfterIdentitiesNotSpellings) {
  const RunLockPaths paths = run_lock_paths(csv_, locks());
  const RunLockPaths through_alias = run_lock_paths(alias_, locks());
  EXPECT_EQ(through_alias.entry, paths.entry);
  EXPECT_EQ(through_alias.file, paths.file);
  EXPECT_NE(paths.entry, paths.file);
  const RunLockPaths other = run_lock_paths(lists_.write("b.csv", ""), locks());
  EXPECT_NE(other.entry, paths.entry);
  EXPECT_NE(other.file, paths.file);
  for (const std::filesystem::path& path : {paths.entry, paths.file}) {
    EXPECT_THAT(path.filename().string(), test_support::FullyMatches("[0-9a-f]{16}\\.lock"));
    EXPECT_EQ(path.parent_path(), locks());
  }
  try {
    RunLock::try_acquire(lists_.path() / "missing.csv", locks());
    ADD_FAILURE() << "no error";
  } catch (const platform::IoError& error) {
    EXPECT_EQ(error.error_number(), test_support::errors::NO_SUCH_FILE);
  }
}

}  // namespace
}  // namespace pellmoor::creator_list
