#include "runs/error_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace pellmoor::runs {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::ScopedEnvironment;
using pellmoor::test_support::TemporaryDirectory;
using platform::OperatingSystem;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

TEST(ErrorLogTest, DataFolderFollowsEachSystemsConvention) {
  ScopedEnvironment environment;
  environment.set("HOME", "/home/mira");
  const struct {
    OperatingSystem system;
    std::optional<std::string> app_data;
    std::optional<std::string> xdg_data_home;
    std::string expected;
  } cases[] = {
      {OperatingSystem::macos, "/ignored", "/ignored", "/home/mira/Library/Application Support/Harlowgate"},
      {OperatingSystem::windows, "/roaming", "/ignored", "/roaming/Harlowgate"},
      {OperatingSystem::windows, std::nullopt, "/ignored", "/home/mira/Harlowgate"},
      {OperatingSystem::windows, "", "/ignored", "/home/mira/Harlowgate"},
      {OperatingSystem::other, "/ignored", "/data", "/data/Harlowgate"},
      {OperatingSystem::other, std::nullopt, "", "/home/mira/.local/share/Harlowgate"},
      {OperatingSystem::other, std::nullopt, std::nullopt, "/home/mira/.local/share/Harlowgate"},
  };
  for (const auto& item : cases) {
    environment.set("APPDATA", item.app_data);
    environment.set("XDG_DATA_HOME", item.xdg_data_home);
    EXPECT_EQ(get_user_data_dir(item.system).string(), item.expected);
  }
}

TEST(ErrorLogTest, RecordNamesTimeContextKindOperationsAndMessage) {
  platform::IoError error(EACCES, "/data/creators.csv");
  error.add_outer_operation("save_creator_csv");
  error.add_outer_operation("process_csv");
  const std::string record = format_error_record("CSV scraping", error, std::time(nullptr));
  EXPECT_THAT(record, MatchesRegex("\n--- [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ---\n.*"));
  EXPECT_EQ(record.substr(record.find("Context:")),
            "Context: CSV scraping\n"
            "Exception: IoError: IoError(13, 'Permission denied')\n"
            "Operations, outermost first:\n"
            "  process_csv\n"
            "  save_creator_csv\n"
            "IoError: Permission denied: '/data/creators.csv'\n");

  const std::string plain = format_error_record("CSV scraping", std::bad_alloc(), 0);
  EXPECT_EQ(plain.substr(plain.find("Exception:")),
            "Exception: bad_alloc: bad_alloc('std::bad_alloc')\nbad_alloc: std::bad_alloc\n");
}

// An error may quote a server or a file; a terminal that shows the log must not act on it.
TEST(ErrorLogTest, RecordHoldsNoControlCharactersOfTheError) {
  const platform::TransportError error(
      "Bad \x1b]2;TITLE\x07header\tfrom \xC2\x9B"
      "31mserver");
  const std::string record = format_error_record("CSV scraping", error, 0);
  EXPECT_EQ(record.substr(record.find("Exception:")),
            "Exception: TransportError: TransportError('Bad ]2;TITLEheader\\tfrom 31mserver')\n"
            "TransportError: Bad ]2;TITLEheader from 31mserver\n");
}

TEST(ErrorLogTest, RecordsAreAppendedInOrderToANewFolder) {
  const TemporaryDirectory directory;
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", (directory.path() / "new" / "share").string());
  const std::filesystem::path expected = directory.path() / "new" / "share" / "Harlowgate" / "error.log";

  EXPECT_EQ(write_error_log("CSV scraping", platform::ValidationError("first failure")), expected.string());
  const std::string first = file_bytes(expected);
  EXPECT_THAT(first, StartsWith("\n--- "));
  EXPECT_EQ(write_error_log("CSV scraping", std::runtime_error("zweiter Fehler: \xC3\xBC\xE2\x9C\x94")),
            expected.string());
  const std::string both = file_bytes(expected);
  ASSERT_THAT(both, StartsWith(first));
  EXPECT_THAT(both.substr(first.size()), StartsWith("\n--- "));
  EXPECT_NE(both.find("runtime_error: zweiter Fehler: \xC3\xBC\xE2\x9C\x94\n"), std::string::npos);
  EXPECT_EQ(both.back(), '\n');
}

TEST(ErrorLogTest, UnwritableFolderGivesTheFailureTextInsteadOfThrowing) {
  const TemporaryDirectory directory;
  directory.write("Harlowgate", "a plain file where the folder should be");
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", directory.path().string());
  EXPECT_THAT(write_error_log("CSV scraping", platform::ValidationError("lost")),
              MatchesRegex("Could not write error log \\(IoError: .+Harlowgate.*\\)"));
  EXPECT_EQ(file_bytes(directory.path() / "Harlowgate"), "a plain file where the folder should be");
}

}  // namespace
}  // namespace pellmoor::runs
