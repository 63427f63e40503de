#include "creator_list/creator_csv.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "creator_list/csv_reader.h"
#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "platform/unicode.h"
#include "support/child_process.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"

namespace pellmoor::creator_list {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::TemporaryDirectory;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using Rows = std::vector<std::vector<std::string>>;

const std::string PREFIX(discovery::PROFILE_URL_PREFIX);

std::filesystem::path fixture(const std::string& name) {
  const char* data = std::getenv("PELLMOOR_TEST_DATA");
  return std::filesystem::path(data != nullptr ? data : "tests/data") / "csv" / name;
}

CreatorTable load_text(std::string_view bytes) {
  const TemporaryDirectory directory;
  return load_creator_csv(directory.write("creators.csv", bytes), PREFIX);
}

struct ColumnCase {
  const char* name;
  std::string_view text;
  CreatorTable expected;
};

void PrintTo(const ColumnCase& c, std::ostream* out) {
  *out << c.name;
}

class ColumnDetectionTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnDetectionTest, FindsOrAddsTheLinkAndResultColumns) {
  EXPECT_EQ(load_text(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ColumnDetectionTest,
    ::testing::Values(
        // The username cells are not read when there is a link column.
        ColumnCase{"link_column_wins_over_username",
                   "Username,Link\n@ignored,https://a\n",
                   {{"Username", "Link", "Email Scraping"}, {{"@ignored", "https://a", ""}}, 1, 2}},
        ColumnCase{"link_and_result_built_in_this_order",
                   "Handle\n@name\n",
                   {{"Handle", "Profile_URL", "Email Scraping"}, {{"@name", PREFIX + "name", ""}}, 1, 2}},
        ColumnCase{"leftmost_link_column",
                   "URL,Profile Link\na,b\n",
                   {{"URL", "Profile Link", "Email Scraping"}, {{"a", "b", ""}}, 0, 2}},
        ColumnCase{"result_aliases_are_found",
                   "E-mail,Creator,Email Address\nx@y.z,bob,\n",
                   {{"E-mail", "Creator", "Email Address", "Profile_URL"},
                    {{"x@y.z", "bob", "", PREFIX + "bob"}},
                    3,
                    0}},
        ColumnCase{"saved_file_adds_nothing_again",
                   "Handle,Profile_URL,Email Scraping\r\n@a,,-\r\n",
                   {{"Handle", "Profile_URL", "Email Scraping"}, {{"@a", "", "-"}}, 1, 2}},
        // Full case folding: the Kelvin sign folds to "k", dotted capital I to "i" and a combining dot.
        ColumnCase{"keys_use_full_case_folding",
                   "LIN\xE2\x84\xAA,EMA\xC4\xB0L SCRAP\xC4\xB0NG\nx,y\n",
                   {{"LIN\xE2\x84\xAA", "EMA\xC4\xB0L SCRAP\xC4\xB0NG"}, {{"x", "y"}}, 0, 1}},
        // The first byte-order mark is skipped; a second one stays in the name but not in its key.
        ColumnCase{"second_byte_order_mark_stays_in_the_name",
                   "\xEF\xBB\xBF\xEF\xBB\xBFTikTok-URL\nx\n",
                   {{"\xEF\xBB\xBFTikTok-URL", "Email Scraping"}, {{"x", ""}}, 0, 1}},
        ColumnCase{
            "short_rows_and_blank_lines_are_filled_out",
            "Link (account),Notes,Email\na\n\nb,c,d\n",
            {{"Link (account)", "Notes", "Email"}, {{"a", "", ""}, {"", "", ""}, {"b", "c", "d"}}, 0, 2}},
        // Added cells go under their names; surplus cells keep their order after them.
        ColumnCase{"surplus_cells_stay_after_added_columns",
                   "Creator\nann,extra1,extra2\n",
                   {{"Creator", "Profile_URL", "Email Scraping"},
                    {{"ann", PREFIX + "ann", "", "extra1", "extra2"}},
                    1,
                    2}},
        ColumnCase{"header_without_rows",
                   "\xEF\xBB\xBFUsername",
                   {{"Username", "Profile_URL", "Email Scraping"}, {}, 1, 2}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The column goes after every result column a run writes, and a list that
// has it keeps it where it is.
TEST(CreatorCsvTest, EmailDomainColumnIsFoundOrAddedAfterTheResultColumns) {
  const TemporaryDirectory directory;
  const auto load = [&](std::string_view text, const LoadOptions& options) {
    return load_creator_csv(directory.write("creators.csv", text), PREFIX, options);
  };
  const CreatorTable added = load("Username\nann\n", {.bio_link_columns = true, .email_domain_column = true});
  EXPECT_EQ(added.header, (std::vector<std::string>{"Username", "Profile_URL", "Email Scraping", "Bio Link",
                                                    "Email Source", "Email Domain"}));
  EXPECT_EQ(added.email_domain_index, 5U);
  EXPECT_EQ(load("Link,Email\nx,y\n", {.email_domain_column = true}).header,
            (std::vector<std::string>{"Link", "Email", "Email Domain"}));

  const CreatorTable found = load("EMAIL_DOMAIN,Link,Email\nreceives mail,x,y@mail.co\n",
                                  {.bio_link_columns = true, .email_domain_column = true});
  EXPECT_EQ(found.header,
            (std::vector<std::string>{"EMAIL_DOMAIN", "Link", "Email", "Bio Link", "Email Source"}));
  EXPECT_EQ(found.email_domain_index, 0U);

  const CreatorTable not_asked = load("Link,Email\nx,y\n", {});
  EXPECT_EQ(not_asked.header, (std::vector<std::string>{"Link", "Email"}));
  EXPECT_EQ(not_asked.email_domain_index, std::nullopt);
}

TEST(CreatorCsvTest, LinksAreBuiltFromTrimmedUsernames) {
  const CreatorTable table = load_text(
      "Username\n"
      "@name\n"
      "@@name\n"
      "\xC2\xA0 name\t\n"  // no-break space counts as white space
      "https://x.test/@a\n"
      "  http://x.test/@b \n"
      "HTTPS://x.test/@c\n"
      "\"two words\"\n"
      "@\n"
      "   \n"
      "\"\"\n");
  std::vector<std::string> links;
  for (const auto row : table.rows) links.emplace_back(row[table.link_index]);
  EXPECT_EQ(links,
            (std::vector<std::string>{PREFIX + "name", PREFIX + "@name", PREFIX + "name", "https://x.test/@a",
                                      "http://x.test/@b", PREFIX + "HTTPS://x.test/@c", PREFIX + "two words",
                                      PREFIX, "", ""}));

  // The prefix is the caller's: the service's own, or a test site's.
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("names.csv", "Username\n@name\n");
  EXPECT_EQ(load_creator_csv(file, "https://profiles.test/@").rows[0][1], "https://profiles.test/@name");
}

TEST(CreatorCsvTest, FilesWithoutAUsableHeaderAreRefusedWithTheirMessages) {
  for (const std::string_view text : {"", "\xEF\xBB\xBF", "\n", "\r\nUsername\nname\n"}) {
    try {
      load_text(text);
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(text);
    } catch (const platform::ValidationError& error) {
      EXPECT_STREQ(error.what(), "The selected CSV is empty or has no header row.");
    }
  }
  for (const std::string_view text : {",,\nx,y,z\n", "   \n", "\"\"\n", "Name,Followers,Profile\na,b,c\n"}) {
    try {
      load_text(text);
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(text);
    } catch (const platform::ValidationError& error) {
      EXPECT_STREQ(error.what(), "CSV needs a Profile_URL, Link, URL, or Username column.");
    }
  }
}

TEST(CreatorCsvTest, ReadingFailuresHaveTheirKinds) {
  try {
    load_creator_csv(fixture("windows_1252.csv"), PREFIX);
    FAIL() << "no error";
  } catch (const platform::DecodingError& error) {
    EXPECT_STREQ(
        error.what(),
        "The file is not valid UTF-8 text: byte 0xE9 at byte offset 19 cannot be decoded. Save it as "
        "\"CSV UTF-8\" and try again.");
  }
  // Invalid bytes fail the load wherever they are, also inside a quoted field after the header.
  EXPECT_THROW(load_text("Username\n\"a\nb\xC0\xAF\"\n"), platform::DecodingError);
  EXPECT_THROW(load_text("Username\n" + std::string(CsvReader::FIELD_LIMIT + 1, 'x')),
               platform::CsvSyntaxError);

  const TemporaryDirectory directory;
  try {
    load_creator_csv(directory.path() / "gone.csv", PREFIX);
    FAIL() << "no error";
  } catch (const platform::IoError& error) {
    EXPECT_EQ(error.error_number(), test_support::errors::NO_SUCH_FILE);
    EXPECT_THAT(error.what(), HasSubstr("gone.csv"));
  }
  EXPECT_THROW(load_creator_csv(directory.path(), PREFIX), platform::IoError);
}

// What a load would choke on is refused at once with a message of its own:
// a pipe would never end, the others would fill memory.
TEST(CreatorCsvTest, LoadRefusesPipesHugeFilesAndTablesTooLargeForTheirFile) {
  const TemporaryDirectory directory;
  const test_support::NamedPipe pipe(directory.path() / "x.csv");
  const std::filesystem::path huge = directory.write("huge.csv", "Username\n");
  std::filesystem::resize_file(huge, MAX_CSV_BYTES + 1);  // sparse: no disk space taken
  const std::string widest = "Username" + std::string(MAX_CSV_COLUMNS - 1, ',') + "\n";
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {pipe.path(), "Not a regular file: " + platform::quoted_literal(platform::path_text(pipe.path()))},
      {huge, std::string(TOO_LARGE_MESSAGE)},
      // A header or a row past the column bound, refused before its cells are kept.
      {directory.write("wide_header.csv", "Username" + std::string(MAX_CSV_COLUMNS, ',') + "\na\n"),
       "The selected CSV has more than 16,384 columns (line 1). Remove the empty columns."},
      {directory.write("wide_row.csv", "Username\na\n\"b\n\"" + std::string(MAX_CSV_COLUMNS, ',') + "\n"),
       "The selected CSV has more than 16,384 columns (line 3). Remove the empty columns."},
      // 21 KB of text, yet 16,384 columns times 5,001 records once blank lines are filled out.
      {directory.write("wide_blank.csv", widest + std::string(5000, '\n')), std::string(TOO_DENSE_MESSAGE)},
      // 2 MB of short names, each of which becomes a link of its own.
      {directory.write(
           "short_names.csv", "Username\n" +
                                  [] {
                                    std::string names;
                                    for (int i = 0; i < 700'000; ++i) names += "ab\n";
                                    return names;
                                  }()),
       std::string(TOO_DENSE_MESSAGE)},
  };
  for (const auto& [path, message] : cases) {
    try {
      load_creator_csv(path, PREFIX);
      ADD_FAILURE() << "no error for " << path;
    } catch (const platform::ValidationError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  // The widest header loads.
  EXPECT_EQ(load_text(widest + "a\n").header.size(), MAX_CSV_COLUMNS + 2);
}

// The cell bound counts the header's cells: here the rows alone are exactly
// at it. Cells of a few characters each keep the table within twice the
// file's size, so only the cell bound can refuse it.
TEST(CreatorCsvTest, CellBoundCountsTheHeader) {
  constexpr std::size_t WIDTH = 1000;
  std::string row;
  for (std::size_t i = 0; i < WIDTH; ++i) row += i == 0 ? "abcd" : ",abcd";
  row += '\n';
  std::string text = row;
  text.reserve(row.size() * (MAX_TABLE_CELLS / WIDTH + 1));
  for (std::size_t i = 0; i < MAX_TABLE_CELLS / WIDTH; ++i) text += row;
  text.replace(0, 4, "Link");
  try {
    load_text(text);
    FAIL() << "no error";
  } catch (const platform::ValidationError& error) {
    EXPECT_EQ(error.what(), TOO_MANY_CELLS_MESSAGE);
  }
}

#ifndef _WIN32
// Within the load's bounds a table can still need more memory than there is:
// the load then fails with its own message instead of ending the program.
TEST(CreatorCsvTest, LoadThatRunsOutOfMemoryFailsWithAMemoryError) {
  if (test_support::running_under_sanitizer()) GTEST_SKIP() << "sanitizers reserve more address space";
  const TemporaryDirectory directory;
  // 24 MB of cells, well within the bound for a small file.
  const std::filesystem::path wide =
      directory.write("wide.csv", "Username" + std::string(999, ',') + "\n" + std::string(3000, '\n'));
  const int outcome = test_support::run_in_child([&] {
    test_support::limit_address_space(std::size_t{16} << 20U);
    try {
      load_creator_csv(wide, PREFIX);
    } catch (const platform::MemoryError& error) {
      return error.what() == OUT_OF_MEMORY_MESSAGE ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(outcome, 0);
}
#endif

// A built link is longer than its name: past the limit it would be saved into
// a file that no load could read again.
TEST(CreatorCsvTest, LinkBuiltPastTheFieldLimitFailsTheLoad) {
  const std::string longest_name(CsvReader::FIELD_LIMIT - platform::code_point_length(PREFIX), 'a');
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("creators.csv", "Username\nok\n@" + longest_name + "\n");
  const CreatorTable table = load_creator_csv(file, PREFIX);
  save_creator_csv(file, table.header, table.rows);
  EXPECT_EQ(load_creator_csv(file, PREFIX), table);

  try {
    load_text("Username\nok\n" + longest_name + "a\n");
    FAIL() << "no error";
  } catch (const platform::CsvSyntaxError& error) {
    EXPECT_STREQ(error.what(), "field larger than field limit (131072) in the Profile_URL built for row 3");
  }
}

// No save makes a file that the next load refuses; the limit counts code
// points, as the reader does.
TEST(CreatorCsvTest, SaveRefusesAFieldThatTheLoadWouldRefuse) {
  std::string longest;
  for (std::size_t i = 0; i < CsvReader::FIELD_LIMIT; ++i) longest += "\u00E9";
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("creators.csv", "Username\nok\n");
  const std::vector<std::string> header{"Username", "Email Scraping"};
  save_creator_csv(file, header, {{"ok", longest}});
  EXPECT_EQ(load_creator_csv(file, PREFIX).rows[0][1], longest);

  const std::string saved = file_bytes(file);
  try {
    save_creator_csv(file, header, {{"ok", "-"}, {"ok", longest + "x"}});
    FAIL() << "no error";
  } catch (const platform::CsvSyntaxError& error) {
    EXPECT_STREQ(error.what(),
                 "field larger than field limit (131072) in row 3, column 2: the file would not load again");
  }
  EXPECT_EQ(file_bytes(file), saved);
}

// Start counts rows without building the table: the count is the load's row
// count, and a file the load refuses is refused with the load's own error,
// the first one in the file's order.
TEST(CreatorCsvTest, CountAgreesWithTheLoad) {
  const std::string longest_name(CsvReader::FIELD_LIMIT - platform::code_point_length(PREFIX), 'a');
  const std::string too_long_field(CsvReader::FIELD_LIMIT + 1, 'x');
  const std::string wide_header = "Username" + std::string(2000, ',') + "\n" + std::string(10000, '\n');
  const TemporaryDirectory directory;
  const std::pair<const char*, std::string> files[] = {
      {"rows and blank lines", "Username,Email\nmira\n\n kim ,-\n"},
      {"quoted line breaks, BOM, CR line ends", "\xEF\xBB\xBFLink\r\"https://x.test/@a\r\n\"\"b\"\"\"\rc"},
      {"no creator rows", "Profile_URL\n"},
      {"surplus cells", "Handle\na,b,c,d\n"},
      {"a name at the limit", "Username\n@" + longest_name + "\n"},
      {"a name past the limit in row 3", "Username\nok\n" + longest_name + "a\n" + longest_name + "b\n"},
      {"a name past the limit beside a link column", "Username,Link\n" + longest_name + "a,x\n"},
      {"no header", "\r\nUsername\nname\n"},
      {"no link column", "Name,Followers\na,b\n"},
      {"no link column after a field too long", "Name\n" + too_long_field + "\n"},
      {"too many cells and no link column", "Name" + wide_header.substr(8)},
      {"too many cells", wide_header},
      {"too many columns", "Username" + std::string(MAX_CSV_COLUMNS, ',') + "\nmira\n"},
      {"too dense", "Username" + std::string(999, ',') + "\n" + std::string(10000, '\n')},
      {"not UTF-8", "Username\n\"a\nb\xC0\xAF\"\n"},
  };
  const auto outcome = [](const std::function<std::size_t()>& read) -> std::string {
    try {
      return std::to_string(read()) + " rows";
    } catch (const platform::Error& error) {
      return error.kind() + ": " + error.what();
    }
  };
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path file = directory.write("creators.csv", bytes);
    const std::string loaded = outcome([&] { return load_creator_csv(file, PREFIX).rows.size(); });
    EXPECT_EQ(outcome([&] { return count_creator_rows(file, PREFIX); }), loaded) << name;
  }
  EXPECT_EQ(outcome([&] { return count_creator_rows(directory.write("c.csv", files[0].second), PREFIX); }),
            "3 rows");
  EXPECT_THROW(count_creator_rows(directory.path() / "gone.csv", PREFIX), platform::IoError);
}

TEST(CreatorCsvTest, ExportedFileIsRewrittenWithBomCrLfAndQuotesOnlyWhereNeeded) {
  const TemporaryDirectory directory;
  const std::filesystem::path file =
      directory.write("creators.csv", file_bytes(fixture("creators_tiktok.csv")));
  const CreatorTable loaded = load_creator_csv(file, PREFIX);
  EXPECT_EQ(loaded.header.size(), 14U);
  EXPECT_EQ(loaded.link_index, 1U);
  EXPECT_EQ(loaded.email_index, 13U);
  ASSERT_EQ(loaded.rows.size(), 4U);
  EXPECT_EQ(loaded.rows[3][0], "the_\"real\"_kim");

  save_creator_csv(file, loaded.header, loaded.rows);
  EXPECT_EQ(
      file_bytes(file),
      "\xEF\xBB\xBF"
      "Username,Profile_URL,PPS Rating,Category,Followers,Audience Gender,Audience Age,Video Status,GMV,"
      "Items Sold,Avg. Video Views,Engagement Rate,Action,Email Scraping\r\n"
      "glowwithmira,https://www.tiktok.com/@glowwithmira,4.8,Beauty & Personal Care,120.4K,Female 82%,18-24,"
      "Active,$12.3K,1.2K,45.1K,6.2%,Invite,\r\n"
      "chef.tomas,https://www.tiktok.com/@chef.tomas,4.1,\"Food, Drinks\",88K,Male 55%,25-34,,$900,74,12K,"
      "3.9%,,\r\n"
      ",,,,,,,,,,,,,\r\n"
      "\"the_\"\"real\"\"_kim\",\"https://www.tiktok.com/@the_\"\"real\"\"_kim\",3.0,Home,5K,Female 60%,"
      "35-44,,$0,0,800,1.1%,Invite,\r\n");
  EXPECT_EQ(load_creator_csv(file, PREFIX), loaded);
}

// The files the browser suite compares downloads with are what the export
// bookmarklet really produces: each must load with its own link column.
TEST(CreatorCsvTest, BookmarkletDownloadsLoadWithProfileUrlAsTheLinkColumn) {
  for (const char* name : {"rows.csv", "usernames.csv", "values.csv"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path download = fixture("../../bookmarklet/expected") / name;
    const CreatorTable table = load_creator_csv(download, PREFIX);
    ASSERT_EQ(table.header.size(), 14U);
    EXPECT_EQ(table.header[1], "Profile_URL");
    EXPECT_EQ(table.link_index, 1U);
    EXPECT_EQ(table.header[13], EMAIL_HEADER);
    EXPECT_EQ(table.email_index, 13U);
    ASSERT_FALSE(table.rows.empty());
    for (const auto& row : table.rows) {
      ASSERT_EQ(row.size(), 14U);
      EXPECT_TRUE(row[1].empty() || row[1].starts_with(PREFIX)) << row[1];
      EXPECT_EQ(row[13], "");
    }
  }
  const CreatorTable values = load_creator_csv(fixture("../../bookmarklet/expected") / "values.csv", PREFIX);
  EXPECT_EQ(values.rows[0][9], "say \"hi\"");
  EXPECT_EQ(values.rows[0][10], "first\nsecond");
}

TEST(CreatorCsvTest, WriterQuotesOnlyCommasQuotesAndLineBreaks) {
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.path() / "out.csv";
  save_creator_csv(file, {"Link", "Email Scraping"},
                   {{" padded ", ""}, {"a,b", "say \"hi\""}, {"cr\rhere", "lf\nand\r\ncrlf"}, {""}, {}});
  EXPECT_EQ(file_bytes(file),
            "\xEF\xBB\xBFLink,Email Scraping\r\n"
            " padded ,\r\n"
            "\"a,b\",\"say \"\"hi\"\"\"\r\n"
            "\"cr\rhere\",\"lf\nand\r\ncrlf\"\r\n"
            "\"\"\r\n"
            "\r\n");
}

// A document kept current row by row holds the same bytes as one formatted anew.
TEST(CreatorCsvTest, ReplacedRowsGiveTheSameBytesAsAFreshDocument) {
  const std::vector<std::string> header{"Link", "Email Scraping"};
  Rows rows{{"https://x.test/@a", ""}, {"https://x.test/@b", ""}, {"https://x.test/@c", "old"}};
  CsvDocument document(header, rows);
  const std::pair<std::size_t, std::string> changes[] = {
      {1, "b@mail.co"}, {0, "Error Fetching"}, {2, ""}, {1, "quote \" and, comma"}, {0, "-"}};
  for (const auto& [index, result] : changes) {
    rows[index][1] = result;
    document.replace_row(index, rows[index]);
    EXPECT_EQ(document.text(), CsvDocument(header, rows).text());
  }
  const TemporaryDirectory directory;
  save_creator_csv(directory.path() / "list.csv", document);
  EXPECT_EQ(load_creator_csv(directory.path() / "list.csv", PREFIX).rows, rows);
}

TEST(CreatorCsvTest, LoadSaveLoadGivesTheSameTable) {
  const TemporaryDirectory directory;
  const std::filesystem::path file =
      directory.write("creators.csv",
                      "Creator,Notes\r\n"
                      "@ann,\"multi\nline, \"\"quoted\"\"\"\r\n"
                      "\n"
                      " \"bob\" ,trailing \r"
                      "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99,\"open quote to the end\n");
  const CreatorTable first = load_creator_csv(file, PREFIX);
  save_creator_csv(file, first.header, first.rows);
  EXPECT_EQ(load_creator_csv(file, PREFIX), first);
}

#ifndef _WIN32
TEST(CreatorCsvTest, SaveReplacesTheFileWithOneOnlyItsOwnerMayUse) {
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("creators.csv", "Link\nold\n");
  chmod(file.c_str(), 0664);
  save_creator_csv(file, {"Link", "Email Scraping"}, {{"new", "-"}});
  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777U, 0600U);
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("creators.csv"));
  EXPECT_EQ(load_creator_csv(file, PREFIX).rows, (Rows{{"new", "-"}}));
}
#endif

// A run saves with the version of its last load or save. An edit of the same
// size whose time a coarse file system rounded back to the save's is still
// another program's change.
TEST(CreatorCsvTest, SaveRefusesASameSizeEditSinceTheLastLoadOrSave) {
  const TemporaryDirectory directory;
  const std::filesystem::path file = directory.write("creators.csv", "Link\na\n");
  const auto edit_keeping_the_time = [&file](std::string_view bytes) {
    const std::optional<platform::FileStamp> saved = platform::file_stamp(file);
    ASSERT_TRUE(saved);
    std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
    test_support::set_modification_time(file, saved->modified);
  };
  platform::FileVersion loaded;
  const CreatorTable table = load_creator_csv(file, PREFIX, {}, &loaded);
  const CsvDocument document(table.header, table.rows);
  const platform::FileVersion first = save_creator_csv(file, document, loaded);
  const platform::FileVersion second = save_creator_csv(file, document, first);
  EXPECT_EQ(second.content_hash, first.content_hash);

  const std::string before = file_bytes(file);
  edit_keeping_the_time("\xEF\xBB\xBFlink");
  EXPECT_THROW(save_creator_csv(file, document, second), platform::FileChangedError);
  EXPECT_NE(file_bytes(file), before);
}

}  // namespace
}  // namespace pellmoor::creator_list
