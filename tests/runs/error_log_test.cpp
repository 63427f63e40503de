/*
 * Checks the error log from choosing its folder to the bytes on disk. get_user_data_dir picks the
 * folder from the system and the environment, format_error_record turns an exception into text,
 * and write_error_log appends such a record to Harlowgate/error.log and returns the file's path,
 * or a failure text if it cannot write. The tests steer the folder through environment variables,
 * so these must be set before the call under test. Those that write point them into a temporary
 * directory.
 */
#include "runs/error_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/regex_matcher.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace pellmoor::runs {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::FullyMatches;
using pellmoor::test_support::ScopedEnvironment;
using pellmoor::test_support::TemporaryDirectory;
using platform::OperatingSystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ErrorLogTest, DataFolderFollowsEachSystemsConvention) {
  ScopedEnvironment environment;
  environment.set("HOME", "/home/mira");
  environment.set("USERPROFILE", "/home/mira");  // the home folder on Windows
  // "/ignored" is put into variables the given system must not consult, so a wrong lookup shows up
  // in the path. A missing and an empty variable are separate rows because both must fall back to
  // the home folder.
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
    // generic_string() writes forward slashes on Windows too, so one expected text serves each
    // host.
    EXPECT_EQ(get_user_data_dir(item.system).generic_string(), item.expected);
  }
}

TEST(ErrorLogTest, RecordNamesTimeContextKindOperationsAndMessage) {
#ifdef _WIN32
  const int denied = 5;  // ERROR_ACCESS_DENIED
#else
  const int denied = EACCES;
#endif
  // The wording comes from the system and differs between platforms, so the expected text is built
  // from the same lookup, not spelled out.
  const std::string message = platform::system_error_message(denied);
  platform::IoError error(denied, "/data/creators.csv");
  // Operations are added from the inside out, as an error would pass up through its callers; the
  // record prints them the other way round, process_csv first.
  error.add_outer_operation("save_creator_csv");
  error.add_outer_operation("process_csv");
  const std::string record = format_error_record("CSV scraping", error, std::time(nullptr));
  // The time depends on the clock, so only its shape is checked. [\s\S]* takes the rest of the
  // record because it also matches newlines, which a plain dot does not.
  EXPECT_THAT(record,
              FullyMatches("\n--- [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ---\n[\\s\\S]*"));
  EXPECT_EQ(record.substr(record.find("Context:")),
            "Context: CSV scraping\n"
            "Exception: IoError: IoError(" +
                std::to_string(denied) + ", " + platform::quoted_literal(message) +
                ")\n"
                "Operations, outermost first:\n"
                "  process_csv\n"
                "  save_creator_csv\n"
                "IoError: " +
                message + ": '/data/creators.csv'\n");

  // A standard exception carries no operations, so that section is left out altogether, and its
  // type is named without "std::".
  const std::string plain = format_error_record("CSV scraping", std::bad_alloc(), 0);
  EXPECT_EQ(plain.substr(plain.find("Exception:")),
            "Exception: bad_alloc: bad_alloc('std::bad_alloc')\nbad_alloc: std::bad_alloc\n");
}

// An error may quote a server or a file; a terminal that shows the log must not act on it.
TEST(ErrorLogTest, RecordHoldsNoControlCharactersOfTheError) {
  // The literal is split after \x9B because a hex escape takes in all the hex digits that follow,
  // so "31" would become part of it. In the expected record the tab is the exception among the
  // control characters: it becomes a visible \t in the quoted form and a space in the last line,
  // while the others vanish.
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
  // Neither "new" nor "share" has been made here, so the writer has to create the whole chain of
  // folders. Windows takes the folder from APPDATA and the `other` systems take it from
  // XDG_DATA_HOME, hence both are set to the same place.
  environment.set("XDG_DATA_HOME", (directory.path() / "new" / "share").string());
  environment.set("APPDATA", (directory.path() / "new" / "share").string());
  // Lines end as the system's text files do.
  const std::string eol(platform::text_line_ending());
  const std::filesystem::path expected = directory.path() / "new" / "share" / "Harlowgate" / "error.log";

  EXPECT_EQ(write_error_log("CSV scraping", platform::ValidationError("first failure")), expected.string());
  const std::string first = file_bytes(expected);
  EXPECT_THAT(first, StartsWith(eol + "--- "));
  EXPECT_EQ(write_error_log("CSV scraping", std::runtime_error("zweiter Fehler: \xC3\xBC\xE2\x9C\x94")),
            expected.string());
  const std::string both = file_bytes(expected);
  // The file must still begin with the bytes of the first record, which shows that the second
  // write appended and did not replace. This is an ASSERT because substr() below throws if the
  // file is shorter than first.
  ASSERT_THAT(both, StartsWith(first));
  EXPECT_THAT(both.substr(first.size()), StartsWith(eol + "--- "));
  EXPECT_NE(both.find("runtime_error: zweiter Fehler: \xC3\xBC\xE2\x9C\x94" + eol), std::string::npos);
  EXPECT_EQ(both.back(), '\n');
}

TEST(ErrorLogTest, UnwritableFolderGivesTheFailureTextInsteadOfThrowing) {
  const TemporaryDirectory directory;
  // A file with the folder's name blocks its creation even for an account that permissions do not
  // hold back.
  directory.write("Harlowgate", "a plain file where the folder should be");
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", directory.path().string());
  environment.set("APPDATA", directory.path().string());
  EXPECT_THAT(write_error_log("CSV scraping", platform::ValidationError("lost")),
              FullyMatches("Could not write error log \\(IoError: .+Harlowgate.*\\)"));
  // The failed attempt must not have removed or overwritten what stood in the way.
  EXPECT_EQ(file_bytes(directory.path() / "Harlowgate"), "a plain file where the folder should be");
}

// A user name outside the system's 8-bit code page (Windows keeps the
// environment in UTF-16) still leads the log into its folder.
TEST(ErrorLogTest, DataFolderNamedInLettersOfAnyScript) {
  const TemporaryDirectory directory;
  const std::string data =
      platform::path_text(directory.path()) + "/Zo\xC3\xAB \xCE\xA9\xCE\xBC\xE6\x95\xB0\xE6\x8D\xAE";
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", data);
  environment.set("APPDATA", data);
  // Built through path_from_utf8 because on Windows a path made straight from a std::string is
  // read in the 8-bit code page, which would garble these letters.
  const std::filesystem::path expected = platform::path_from_utf8(data) / "Harlowgate" / "error.log";
  EXPECT_EQ(write_error_log("CSV scraping", platform::ValidationError("lost")),
            platform::path_text(expected));
  EXPECT_THAT(file_bytes(expected), HasSubstr("ValidationError: lost"));
}

}  // namespace
}  // namespace pellmoor::runs
