#include "creator_list/spreadsheet_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "creator_list/creator_csv.h"
#include "discovery/discovery_settings.h"
#include "support/temporary_directory.h"

namespace pellmoor::creator_list {
namespace {

using pellmoor::test_support::TemporaryDirectory;
using ::testing::EndsWith;

const std::string PREFIX(discovery::PROFILE_URL_PREFIX);
const std::string NO_LINK_COLUMN(NO_LINK_COLUMN_MESSAGE);
const std::string LATIN1_DECODING =
    "The file is not valid UTF-8 text: byte 0xE9 at byte offset 19 cannot be decoded.";

std::string with(const std::string& message, std::string_view hint) {
  return message + " " + std::string(hint);
}

// The load's own message comes first, unchanged, and its kind and
// representation stay as raised; the hint only follows it.
TEST(LoadHintTest, FilesMistakenForACreatorCsvGetOneHint) {
  const std::string zip_head = std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml\x9F\xFF";
  const std::string ole2_head = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and the rest";
  const struct {
    const char* name;
    std::string bytes;
    std::string kind;
    std::string message;
  } cases[] = {
      {"creators.xlsx", "Username\nmira\n", "", ""},  // loads: no error, no hint
      {"creators.xlsx", zip_head, "DecodingError",
       with("The file is not valid UTF-8 text: byte 0x9F at byte offset 27 cannot be decoded.",
            SPREADSHEET_FILE_HINT)},
      {"Book1.XLS", "Name;Followers\n", "ValidationError", with(NO_LINK_COLUMN, SPREADSHEET_FILE_HINT)},
      {"renamed.csv", zip_head, "DecodingError",
       with("The file is not valid UTF-8 text: byte 0x9F at byte offset 27 cannot be decoded.",
            SPREADSHEET_FILE_HINT)},
      {"old-excel.csv", ole2_head, "DecodingError",
       with("The file is not valid UTF-8 text: byte 0xD0 at byte offset 0 cannot be decoded.",
            SPREADSHEET_FILE_HINT)},
      {"latin1.csv", "Username,Email\r\nJos\xE9,\r\n", "DecodingError", with(LATIN1_DECODING, NOT_UTF8_HINT)},
      // Not UTF-8 outweighs the semicolons: the load failed on the encoding.
      {"latin1-semicolons.csv", "Username;Email\r\nJos\xE9;\r\n", "DecodingError",
       "The file is not valid UTF-8 text: byte 0xE9 at byte offset 19 cannot be decoded. " +
           std::string(NOT_UTF8_HINT)},
      {"semicolons.csv", "\xEF\xBB\xBFUsername;Profile_URL;Email\r\nmira;https://x.test/@mira;\r\n",
       "ValidationError", with(NO_LINK_COLUMN, SEMICOLONS_HINT)},
      // Only the header line counts: commas later on do not hide its semicolons.
      {"semicolons-then-commas.csv", "Name;Followers\n\"a,b\";1\n", "ValidationError",
       with(NO_LINK_COLUMN, SEMICOLONS_HINT)},
      {"mixed.csv", "Name;Nick,Followers\na;b,1\n", "ValidationError", NO_LINK_COLUMN},
      {"tabs.csv", "Username\tFollowers\nmira\t10\n", "ValidationError", NO_LINK_COLUMN},
      {"empty.csv", "", "ValidationError", std::string(NO_HEADER_MESSAGE)},
  };
  const TemporaryDirectory directory;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    const std::filesystem::path file = directory.write(item.name, item.bytes);
    for (const bool counting : {false, true}) {
      try {
        counting ? count_creator_rows(file, PREFIX) : load_creator_csv(file, PREFIX).rows.size();
        EXPECT_EQ(item.kind, "") << "no error";
      } catch (const platform::Error& error) {
        EXPECT_EQ(error.kind(), item.kind);
        EXPECT_EQ(error.what(), item.message);
        EXPECT_EQ(error.representation().find("try again"), std::string::npos) << error.representation();
      }
    }
  }
}

TEST(LoadHintTest, SpreadsheetsThatAreNoFileAreKnownByName) {
  const TemporaryDirectory directory;
  // Older Numbers documents are folders.
  const std::filesystem::path package = directory.path() / "Creators.numbers";
  std::filesystem::create_directory(package);
  try {
    load_creator_csv(package, PREFIX);
    FAIL() << "no error";
  } catch (const platform::IoError& error) {
    // The system's own words for a folder differ between systems.
    EXPECT_THAT(error.what(), EndsWith("Creators.numbers' " + std::string(SPREADSHEET_FILE_HINT)));
  }
  try {
    load_creator_csv(directory.path() / "gone.csv", PREFIX);
    FAIL() << "no error";
  } catch (const platform::IoError& error) {
    EXPECT_THAT(error.what(), EndsWith("gone.csv'"));
  }
}

// Windows has no need of the lock file: the spreadsheet's open handle is seen
// when the run saves.
#ifndef _WIN32
TEST(SpreadsheetLockFileTest, FoundBesideTheCsvByItsName) {
  const TemporaryDirectory directory;
  const std::filesystem::path csv = directory.write("creators list.csv", "Username\n");
  EXPECT_EQ(spreadsheet_lock_file(csv), std::nullopt);
  directory.write(".~lock.other.csv#", "");
  EXPECT_EQ(spreadsheet_lock_file(csv), std::nullopt);
  const std::filesystem::path lock = directory.write(".~lock.creators list.csv#", "");
  EXPECT_EQ(spreadsheet_lock_file(csv), lock);
}
#endif

}  // namespace
}  // namespace pellmoor::creator_list
