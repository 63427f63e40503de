// Saves that fail or are killed part-way must leave the previous file whole.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>

#include "creator_list/creator_csv.h"
#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/system_files.h"  // windows.h there
#include "support/temporary_directory.h"

namespace pellmoor::creator_list {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::TemporaryDirectory;
using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> HEADER = {"Link", "Generation", "Email Scraping"};

// Each generation has its own row count, so a cut-off file cannot pass for a whole one.
Rows generation_rows(std::size_t generation) {
  Rows rows;
  const std::size_t count = 200 + generation % 5 * 150;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back({"https://creators.test/@creator" + std::to_string(i), std::to_string(generation),
                    i % 3 == 0 ? "name" + std::to_string(i) + "@mail.test" : "-"});
  }
  return rows;
}

#ifdef _WIN32

// Another program's handle on the CSV, opened with the sharing given.
class ForeignHandle {
 public:
  ForeignHandle(const std::filesystem::path& file, DWORD sharing)
      : handle_(CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ForeignHandle() { close(); }
  ForeignHandle(const ForeignHandle&) = delete;
  ForeignHandle& operator=(const ForeignHandle&) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    if (open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Spreadsheets open a file without letting others delete or rename it, which
// Windows extends to renaming another file over it. The save tries again for
// two seconds, then gives up with FileInUseError and leaves both files as they were.
TEST(SaveFaultTest, CsvHeldWithoutDeleteSharingIsTriedAgainThenReportedInUse) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.path() / "creators.csv";
  save_creator_csv(target, HEADER, generation_rows(0));
  const std::string before = file_bytes(target);
  {
    const ForeignHandle spreadsheet(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(spreadsheet.open());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(save_creator_csv(target, HEADER, generation_rows(1)), platform::FileInUseError);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
  }
  EXPECT_EQ(file_bytes(target), before);
  EXPECT_THAT(directory.entries(), ElementsAre("creators.csv"));

  // Let go within the two seconds, the file takes the save.
  auto spreadsheet = std::make_unique<ForeignHandle>(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(spreadsheet->open());
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    spreadsheet->close();
  });
  EXPECT_NO_THROW(save_creator_csv(target, HEADER, generation_rows(1)));
  closer.join();
  EXPECT_EQ(load_creator_csv(target, discovery::PROFILE_URL_PREFIX).rows, generation_rows(1));
  EXPECT_THAT(directory.entries(), ElementsAre("creators.csv"));
}

// Readers that share delete access, as the program's own loads do, never
// stand in a save's way, and never see a part-written table; one that
// holds the file briefly without it, as a virus scanner may, only delays it.
TEST(SaveFaultTest, SavesUnderConcurrentReadersEachReplaceTheWholeFile) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.path() / "creators.csv";
  save_creator_csv(target, HEADER, generation_rows(0));
  std::atomic<bool> saving{true};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    try {
      while (saving) {
        const CreatorTable table = load_creator_csv(target, discovery::PROFILE_URL_PREFIX);
        ASSERT_FALSE(table.rows.empty());
        ASSERT_EQ(table.rows, generation_rows(std::stoul(std::string(table.rows.front()[1]))));
        ++reads;
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the reader failed: " << error.what();
    }
  });
  std::thread scanner([&] {
    while (saving) {
      {
        const ForeignHandle scan(target, FILE_SHARE_READ);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  constexpr std::size_t SAVES = 60;
  for (std::size_t generation = 1; generation <= SAVES; ++generation) {
    ASSERT_NO_THROW(save_creator_csv(target, HEADER, generation_rows(generation))) << generation;
  }
  saving = false;
  reader.join();
  scanner.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(load_creator_csv(target, discovery::PROFILE_URL_PREFIX).rows, generation_rows(SAVES));
  EXPECT_THAT(directory.entries(), ElementsAre("creators.csv"));
}

#else

using pellmoor::test_support::become_nobody;
using pellmoor::test_support::run_in_child;

// --gtest_random_seed=N (or GTEST_RANDOM_SEED=N) replays the random choices of a failed run; without it
// each run draws its own seed, in gtest's range of seeds.
std::uint32_t random_seed() {
  const int given = GTEST_FLAG_GET(random_seed);
  if (given != 0) return static_cast<std::uint32_t>(given);
  std::random_device device;
  return std::uniform_int_distribution<std::uint32_t>(1, 99'999)(device);
}

// The error number of the IoError that the save fails with, 0 when it succeeds.
int save_error_number(const std::filesystem::path& target, const Rows& rows) {
  try {
    save_creator_csv(target, HEADER, rows);
  } catch (const platform::IoError& error) {
    return error.error_number();
  }
  return 0;
}

TEST(SaveFaultTest, SaveThatCannotCreateItsFileLeavesTheDirectoryAsItWas) {
  const TemporaryDirectory directory;
  const std::filesystem::path not_a_directory = directory.write("plain-file", "x");
  EXPECT_EQ(save_error_number(not_a_directory / "creators.csv", generation_rows(1)), ENOTDIR);

  save_creator_csv(directory.path() / "creators.csv", HEADER, generation_rows(0));
  const std::string before = file_bytes(directory.path() / "creators.csv");
  // Root ignores permission bits, so the child gives up root before it tries.
  chmod(directory.path().c_str(), 0555);
  const int outcome = run_in_child([&] {
    if (!become_nobody()) return 101;
    return save_error_number(directory.path() / "creators.csv", generation_rows(1));
  });
  chmod(directory.path().c_str(), 0755);
  EXPECT_EQ(outcome, EACCES);
  EXPECT_EQ(file_bytes(directory.path() / "creators.csv"), before);
  EXPECT_THAT(directory.entries(), ::testing::UnorderedElementsAre("plain-file", "creators.csv"));
}

// The rename has happened by the time the folder is synced: a folder that may
// be written but not read cannot be opened for that, and the save succeeds.
TEST(SaveFaultTest, SaveIntoAFolderThatCannotBeReadSucceeds) {
  const TemporaryDirectory directory;
  chmod(directory.path().c_str(), 0333);
  const int outcome = run_in_child([&] {
    if (!become_nobody()) return 101;
    return save_error_number(directory.path() / "creators.csv", generation_rows(1));
  });
  chmod(directory.path().c_str(), 0755);
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(load_creator_csv(directory.path() / "creators.csv", discovery::PROFILE_URL_PREFIX).rows,
            generation_rows(1));
  EXPECT_THAT(directory.entries(), ElementsAre("creators.csv"));
}

TEST(SaveFaultTest, WriteThatFailsMidwayLeavesTheTargetAndNoTemporaryFile) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.path() / "creators.csv";
  save_creator_csv(target, HEADER, generation_rows(0));
  const std::string before = file_bytes(target);

  Rows large = generation_rows(1);
  for (auto& row : large) row[2] = std::string(1000, 'x');
  const int outcome = run_in_child([&] {
    // Past the size limit write() fails with EFBIG instead of raising SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 101;
    return save_error_number(target, large);
  });
  EXPECT_EQ(outcome, EFBIG);
  EXPECT_EQ(file_bytes(target), before);
  EXPECT_THAT(directory.entries(), ElementsAre("creators.csv"));
}

TEST(SaveFaultTest, KilledSavesLeaveOneWholeTable) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.path() / "creators.csv";
  // The kills must land within a few saves, which sanitizers and a busy machine make many times slower.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_in_child([&] { return save_error_number(target, generation_rows(0)); }), 0);
  const auto one_save =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  const std::uint32_t seed = random_seed();
  SCOPED_TRACE("kill times from seed " + std::to_string(seed) +
               ", --gtest_random_seed=" + std::to_string(seed) + " replays them");
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> delay_us(0,
                                                       std::max<std::int64_t>(15000, 4 * one_save.count()));
  bool saw_a_new_generation = false;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (std::size_t generation = 1;; ++generation)
          save_creator_csv(target, HEADER, generation_rows(generation));
      } catch (...) {
      }
      _exit(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";

    const CreatorTable table = load_creator_csv(target, discovery::PROFILE_URL_PREFIX);
    ASSERT_EQ(table.header, HEADER);
    ASSERT_FALSE(table.rows.empty());
    const std::size_t generation = std::stoul(std::string(table.rows.front()[1]));
    ASSERT_EQ(table.rows, generation_rows(generation)) << "round " << round;
    saw_a_new_generation = saw_a_new_generation || generation > 0;
  }
  EXPECT_TRUE(saw_a_new_generation);
}

// A child process that starts a save of its own into `directory` and stops
// with its temporary file written and open, until it is killed.
pid_t start_stuck_save(const std::filesystem::path& directory) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    try {
      platform::TemporaryFile file(directory, TEMPORARY_FILE_PREFIX, TEMPORARY_FILE_SUFFIX);
      file.write("Link\r\nhalf a table");
      if (write(ready[1], "x", 1) != 1) _exit(1);
      for (;;) pause();
    } catch (...) {
    }
    _exit(1);
  }
  close(ready[1]);
  char byte = 0;
  const bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return started ? child : -1;
}

void kill_and_wait(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(SaveFaultTest, ASaveRemovesTheTemporaryFilesOfKilledSavesAndKeepsALiveOnes) {
  const TemporaryDirectory directory;
  const std::filesystem::path target = directory.path() / "creators.csv";
  save_creator_csv(target, HEADER, generation_rows(0));
  for (int killed = 0; killed < 2; ++killed) {
    const pid_t child = start_stuck_save(directory.path());
    ASSERT_GT(child, 0);
    kill_and_wait(child);
  }
  ASSERT_EQ(directory.entries().size(), 3U) << "the killed saves left no files to remove";
  const pid_t live = start_stuck_save(directory.path());
  ASSERT_GT(live, 0);
  std::vector<std::string> before = directory.entries();

  save_creator_csv(target, HEADER, generation_rows(1));
  std::vector<std::string> after = directory.entries();
  kill_and_wait(live);
  EXPECT_EQ(after.size(), 2U);
  EXPECT_THAT(after, ::testing::Contains("creators.csv"));
  for (const std::string& name : after) EXPECT_THAT(before, ::testing::Contains(name)) << name;
  EXPECT_EQ(load_creator_csv(target, discovery::PROFILE_URL_PREFIX).rows, generation_rows(1));
}

#endif

}  // namespace
}  // namespace pellmoor::creator_list
