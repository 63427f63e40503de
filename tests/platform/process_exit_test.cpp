#include "platform/process_exit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/temporary_directory.h"

namespace pellmoor::platform {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::TemporaryDirectory;
using namespace std::chrono_literals;

// Stands for a save: holds the gate while it writes its file, slowly.
void save_slowly(const std::filesystem::path& file, std::chrono::milliseconds length) {
  const SaveInProgress in_progress;
  std::ofstream out(file);
  out << "begun ";
  out.flush();
  std::this_thread::sleep_for(length);
  out << "and finished";
}

// A save in flight completes before the process ends; one that hangs does not keep it alive.
TEST(ProcessExitTest, EndingWaitsForTheSaveInFlightButNotForever) {
  const struct {
    std::chrono::milliseconds save_length;
    std::chrono::milliseconds patience;
    std::string saved;
  } cases[] = {
      {300ms, 10s, "begun and finished"},
      {1h, 50ms, "begun "},
  };
  for (const auto& item : cases) {
    const TemporaryDirectory directory;
    const std::filesystem::path file = directory.path() / "saved";
    EXPECT_EXIT(
        {
          std::thread save(save_slowly, file, item.save_length);
          while (!std::filesystem::exists(file)) std::this_thread::yield();
          end_process_after_saves(7, item.patience);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(file_bytes(file), item.saved);
  }
}

}  // namespace
}  // namespace pellmoor::platform
