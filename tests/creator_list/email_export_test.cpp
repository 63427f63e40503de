/*
 * Checks how found addresses are picked out of a creator table and written to an export of their
 * own. distinct_emails walks the rows in the order given and keeps the first row of each address,
 * ignoring letter case; a filter can also drop addresses whose domain bounces. email_export_table
 * shows the same picks as rows, with the username taken from the profile link. export_emails does
 * the whole path from one file to another and refuses to write over its own input.
 */
#include "creator_list/email_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"

namespace pellmoor::creator_list {
namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::TemporaryDirectory;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Rows = std::vector<std::vector<std::string>>;

// The query and fragment are cut off before a handle is looked for, so "jane?from=@other" gives
// "jane" and not "other". A handle ends at the next slash, which drops "/video/123". Without a
// handle the last non-empty path segment counts, and a link with only a host gives an empty name.
TEST(EmailExportTest, UsernameIsTheHandleInTheLinkElseItsLastSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.tiktok.com/@jane.doe", "jane.doe"},
      {" https://www.tiktok.com/@jane_doe/?lang=en ", "jane_doe"},
      {"https://www.tiktok.com/@jane#bio", "jane"},
      {"https://www.tiktok.com/@jane/video/123", "jane"},
      {"www.tiktok.com/@jane", "jane"},
      {"@jane", "jane"},
      {"https://links.test/u/jane//", "jane"},
      {"https://links.test/u/jane?from=@other", "jane"},
      {"https://jane@links.test/bio", "bio"},  // an "@" in the host names no handle
      {"https://links.test", ""},
      {"https://links.test/?u=jane", ""},
      {"https://www.tiktok.com/@", ""},
      {"", ""},
  };
  for (const auto& [link, name] : cases) EXPECT_EQ(username_from_link(link), name) << link;
}

// The last two values are the link and email column indexes. Rows 0 and 5 differ only in letter
// case, and rows 3 and 8 only in padding, so each pair is one address. Row 9 starts like an error
// status but is a real address, so a check on the word "Error" alone would lose it.
const CreatorTable TABLE{{"Link", "Email Scraping"},
                         {{"https://x.test/@a", "a@mail.co"},
                          {"https://x.test/@b", ""},
                          {"https://x.test/@c", "-"},
                          {"https://x.test/@d", " c@mail.co "},
                          {"https://x.test/@e", "Need Log In"},
                          {"https://x.test/@f", "A@Mail.CO"},
                          {"https://x.test/@g", "Error Fetching"},
                          {"https://x.test/@h", "b@mail.co"},
                          {"https://x.test/@i", "c@mail.co"},
                          {"https://x.test/@j", "ErrorCode.Design@gmail.com"}},
                         0,
                         1};

TEST(EmailExportTest, DistinctAddressesInTheOrderFirstSeen) {
  // The number beside each address is the row where it was first seen. Row 5 is dropped for row 0,
  // and row 8 for row 3, whose padding is trimmed.
  EXPECT_THAT(distinct_emails(TABLE),
              ElementsAre(FoundEmail{"a@mail.co", 0}, FoundEmail{"c@mail.co", 3}, FoundEmail{"b@mail.co", 7},
                          FoundEmail{"ErrorCode.Design@gmail.com", 9}));
  // Only the rows given, in their order: as the window's shown rows.
  const std::vector<std::size_t> shown = {8, 1, 5, 7, 2};
  EXPECT_THAT(
      distinct_emails(TABLE, shown),
      ElementsAre(FoundEmail{"c@mail.co", 8}, FoundEmail{"A@Mail.CO", 5}, FoundEmail{"b@mail.co", 7}));
  // An empty cell, "-" and the two status texts hold no address, so nothing is left.
  EXPECT_THAT(distinct_emails(TABLE, std::vector<std::size_t>{1, 2, 4, 6}), ElementsAre());
}

TEST(EmailExportTest, TableHasASourceColumnOnlyWhenTheCreatorTableHasOne) {
  EXPECT_EQ(email_export_table(TABLE).header,
            (std::vector<std::string>{"Username", "Email", "Profile Link"}));
  EXPECT_EQ(email_export_table(TABLE).rows, (Rows{{"a", "a@mail.co", "https://x.test/@a"},
                                                  {"d", "c@mail.co", "https://x.test/@d"},
                                                  {"h", "b@mail.co", "https://x.test/@h"},
                                                  {"j", "ErrorCode.Design@gmail.com", "https://x.test/@j"}}));

  // The link index is 3 and the email index 2, so the export must follow the indexes and not the
  // column order. The source column is found although its header is spelled "email_source".
  const CreatorTable with_source{{"Handle", "email_source", "E-mail", "Profile_URL"},
                                 {{"a", "bio", "a@mail.co", " https://x.test/@a/ "},
                                  {"b", "link in bio", "A@mail.co", "https://x.test/@b"},
                                  {"c", "", "c@mail.co", ""}},
                                 3,
                                 2};
  const CsvRecords exported = email_export_table(with_source);
  EXPECT_EQ(exported.header, (std::vector<std::string>{"Username", "Email", "Profile Link", "Email Source"}));
  // Row 1 repeats row 0's address in another case, so its source "link in bio" goes with it. The
  // link is trimmed but keeps its trailing slash. Row 2 has no link and gets an empty username,
  // although its Handle cell says "c".
  EXPECT_EQ(exported.rows,
            (Rows{{"a", "a@mail.co", "https://x.test/@a/", "bio"}, {"", "c@mail.co", "", ""}}));
}

// A list from an earlier run, loaded without asking for the column: the
// filter still finds it by its header. One row that says an address bounces
// leaves it out, also where another row of it was never checked.
TEST(EmailExportTest, OnlyDeliverablePassesOverRowsWhoseDomainBounces) {
  // Row 8 repeats the address of row 2 in capitals with no verdict of its own, so it shows whether
  // a verdict is tied to the address or just to its row.
  const CreatorTable table{{"Link", "Email", "email domain"},
                           {{"https://x.test/@a", "a@mail.co", "receives mail"},
                            {"https://x.test/@b", "b@gmial.com", " no such domain \u00B7 gmail.com? "},
                            {"https://x.test/@c", "c@mx.test", "no mail server"},
                            {"https://x.test/@d", "d@null.test", "refuses mail"},
                            {"https://x.test/@e", "e@slow.test", "not checked"},
                            {"https://x.test/@f", "f@mail.co", "my own note"},
                            {"https://x.test/@g", "g@mail.co", ""},
                            {"https://x.test/@h", "-", "no such domain"},
                            {"https://x.test/@i", "C@MX.test", ""}},
                           0,
                           1};
  const auto addresses = [](const std::vector<FoundEmail>& found) {
    std::vector<std::string> result;
    for (const FoundEmail& email : found) result.push_back(email.address);
    return result;
  };
  EXPECT_THAT(addresses(distinct_emails(table)),
              ElementsAre("a@mail.co", "b@gmial.com", "c@mx.test", "d@null.test", "e@slow.test", "f@mail.co",
                          "g@mail.co"));
  const EmailFilter deliverable{.only_deliverable = true};
  // Rows 1, 2 and 3 bounce, and row 8 falls with row 2. An unchecked domain, a user's note and an
  // empty cell are no proof of a bounce, so rows 4, 5 and 6 stay.
  EXPECT_THAT(addresses(distinct_emails(table, deliverable)),
              ElementsAre("a@mail.co", "e@slow.test", "f@mail.co", "g@mail.co"));
  const std::vector<std::size_t> shown = {8, 1, 4};
  EXPECT_THAT(addresses(distinct_emails(table, shown, deliverable)), ElementsAre("C@MX.test", "e@slow.test"));
  EXPECT_EQ(email_export_table(table, deliverable).rows.size(), 4U);
  // The domain column steers the filter but is not exported.
  EXPECT_EQ(email_export_table(table, deliverable).header,
            (std::vector<std::string>{"Username", "Email", "Profile Link"}));

  // The column is found by its name in a table loaded without asking for it.
  const std::optional<std::size_t> column = email_domain_column(table);
  ASSERT_TRUE(column);
  EXPECT_EQ(read_email_domain_cell(table.rows[1][*column]),
            (EmailDomainCell{DomainState::no_such_domain, "gmail.com"}));
  EXPECT_EQ(read_email_domain_cell(table.rows[5][*column]), std::nullopt);
  EXPECT_EQ(email_domain_column(TABLE), std::nullopt);
}

TEST(EmailExportTest, ExportIsSavedLikeTheCreatorCsv) {
  const TemporaryDirectory directory;
  const auto csv =
      directory.write("creators.csv", "Link,Email\nhttps://x.test/@a,a@mail.co\nhttps://x.test/@b,-\n");
  const auto out = directory.write("emails.csv", "an older export");
  // The returned count is the number of addresses written; the "-" row adds none. The older export
  // is replaced whole, so none of its text may remain.
  EXPECT_EQ(export_emails(csv, out, discovery::PROFILE_URL_PREFIX), 1U);
  EXPECT_EQ(file_bytes(out), "\xEF\xBB\xBFUsername,Email,Profile Link\r\na,a@mail.co,https://x.test/@a\r\n");
  // The listing also shows that saving leaves no extra file behind.
  EXPECT_THAT(directory.entries(), UnorderedElementsAre("creators.csv", "emails.csv"));
}

TEST(EmailExportTest, ExportOntoTheCreatorCsvIsRefusedUnderEverySpelling) {
  const TemporaryDirectory directory;
  const std::string content = "Link,Email\nhttps://x.test/@a,a@mail.co\n";
  const auto csv = directory.write("creators.csv", content);
  // Creating a symbolic link may not be permitted, so that spelling is tested only where it
  // worked. The hard link is the harder case: its path resolves to itself, so comparing resolved
  // paths would not reveal the shared file.
  const bool linked = test_support::create_symlink_if_allowed(csv, directory.path() / "symlink.csv");
  std::filesystem::create_hard_link(csv, directory.path() / "hard-link.csv");
  std::filesystem::create_directory(directory.path() / "sub");
  std::vector<std::filesystem::path> spellings = {
      csv,
      directory.path() / "." / "creators.csv",
      directory.path() / "sub" / ".." / "creators.csv",
      directory.path() / "hard-link.csv",
  };
  if (linked) spellings.push_back(directory.path() / "symlink.csv");
#ifdef _WIN32
  spellings.push_back(directory.path() / "Creators.CSV");
#endif
  for (const auto& out : spellings) {
    try {
      export_emails(csv, out, discovery::PROFILE_URL_PREFIX);
      ADD_FAILURE() << "no error for " << out;
    } catch (const platform::ValidationError& error) {
      EXPECT_EQ(std::string(error.what()), EXPORT_ONTO_CREATOR_CSV_MESSAGE);
    }
  }
  // Relative to the working folder, as typed on a command line.
  const std::filesystem::path before = std::filesystem::current_path();
  // From "sub", "../creators.csv" and the absolute path name the same file, so a plain comparison
  // of the two texts would miss it.
  std::filesystem::current_path(directory.path() / "sub");
  EXPECT_THROW(
      export_emails("../creators.csv", directory.path() / "creators.csv", discovery::PROFILE_URL_PREFIX),
      platform::ValidationError);
  // The working folder belongs to the whole process. It is put back before the temporary directory
  // goes out of scope, so later relative paths resolve as before.
  std::filesystem::current_path(before);

  // A refusal must come before anything is written: the list keeps its bytes and no new file
  // appears beside it.
  EXPECT_EQ(file_bytes(csv), content);
  std::vector<std::string> expected = {"creators.csv", "hard-link.csv", "sub"};
  if (linked) expected.emplace_back("symlink.csv");
  EXPECT_THAT(directory.entries(), ::testing::UnorderedElementsAreArray(expected));
}

}  // namespace
}  // namespace pellmoor::creator_list
