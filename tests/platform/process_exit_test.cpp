#include "platform/process_exit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/system.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace pellmoor::platform {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::ScopedEnvironment;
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
  ScopedEnvironment environment;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Windows runs a death test in a new process that starts the test over:
    // there the file is the one the parent named, passed down.
    const std::string variable = "PELLMOOR_SAVED_FILE_" + std::to_string(i);
    std::optional<TemporaryDirectory> directory;
    std::filesystem::path file;
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
      directory.emplace();
      file = directory->path() / "saved";
      environment.set(variable, path_text(file));
    } else {
      file = path_from_utf8(environment_variable(variable).value_or(""));
    }
    EXPECT_EXIT(
        {
          std::thread save(save_slowly, file, cases[i].save_length);
          while (!std::filesystem::exists(file)) std::this_thread::yield();
          end_process_after_saves(7, cases[i].patience);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(file_bytes(file), cases[i].saved);
  }
}

}  // namespace
}  // namespace pellmoor::platform
