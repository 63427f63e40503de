/*
 * Feeds CSV text from memory to CsvReader and compares the records it gives back, without touching
 * a file. One helper turns a text into a list of records for both the table of dialect cases and
 * the field-limit test. The table fixes where fields and records begin and end; the limit test
 * fixes how length is counted and which line an error names.
 */
#include "creator_list/csv_reader.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace pellmoor::creator_list {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Reads until next_record gives no value. A blank line gives a record without fields, which is
// still a value, so it does not end the loop.
Records read_all(std::string_view text) {
  CsvReader reader(text);
  Records records;
  while (auto record = reader.next_record()) records.push_back(std::move(*record));
  return records;
}

struct ReadingCase {
  const char* name;
  std::string_view text;
  Records expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name instead of dumping
// the struct.
void PrintTo(const ReadingCase& c, std::ostream* out) {
  *out << c.name;
}

class CsvReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(CsvReadingTest, ReadsRecords) {
  EXPECT_EQ(read_all(GetParam().text), GetParam().expected);
}

// A quote opens a quoted field only as the field's first character. A line end closes a record
// rather than starting one, so a final line end adds nothing. "\r\n" is one line end but "\r\r\n"
// is two: after "b\r\n", the text "\r\n\r\r\n" gives three empty records.
INSTANTIATE_TEST_SUITE_P(
    Dialect, CsvReadingTest,
    ::testing::Values(
        ReadingCase{"nothing", "", {}},
        ReadingCase{"every_line_end", "a,b\r\nc,d\ne\rf", {{"a", "b"}, {"c", "d"}, {"e"}, {"f"}}},
        ReadingCase{"fields_are_not_trimmed", " a , b \n", {{" a ", " b "}}},
        ReadingCase{"empty_fields", ",a,\n,,\n", {{"", "a", ""}, {"", "", ""}}},
        ReadingCase{"line_of_spaces_is_one_field", "   \n", {{"   "}}},
        ReadingCase{
            "blank_lines_are_records_without_fields", "a\n\nb\r\n\r\n\r\r\n", {{"a"}, {}, {"b"}, {}, {}, {}}},
        ReadingCase{"quoted_delimiters_and_line_ends_are_kept_as_stored",
                    "\"a,b\",\"x\r\ny\rz\nw\"\r\nnext",
                    {{"a,b", "x\r\ny\rz\nw"}, {"next"}}},
        ReadingCase{"doubled_quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}},
        ReadingCase{"empty_quoted_fields", "\"\",\"\"\n\"\"", {{"", ""}, {""}}},
        ReadingCase{"text_after_a_closing_quote_is_appended",
                    "\"ab\"cd,\"x\" y,\"a\"b\"c\"\n",
                    {{"abcd", "x y", "ab\"c\""}}},
        ReadingCase{"quote_inside_a_bare_field_is_ordinary", "ab\"c\"d,e\"\n", {{"ab\"c\"d", "e\""}}},
        ReadingCase{"space_before_a_quote_makes_it_ordinary", " \"a,b\"\n", {{" \"a", "b\""}}},
        ReadingCase{"open_quote_runs_to_the_end", "a,\"bc\nd,e\r\n", {{"a", "bc\nd,e\r\n"}}},
        ReadingCase{"quote_closed_at_the_very_end", "a,\"b\"", {{"a", "b"}}},
        ReadingCase{"multibyte_text_passes_through",
                    "\xC3\xA9,\"\xF0\x9F\x98\x80\"\n",
                    {{"\xC3\xA9", "\xF0\x9F\x98\x80"}}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(CsvReaderTest, FieldLimitCountsCodePointsInBareAndQuotedFields) {
  // This is 131,073 bytes but 131,072 code points, so a limit that counted bytes would refuse it.
  const std::string at_limit = "\xC3\xA9" + std::string(CsvReader::FIELD_LIMIT - 1, 'e');  // é counts once
  for (const std::string& field : {at_limit, "\"" + at_limit + "\""}) {
    const Records records = read_all("header\n" + field + ",x\n");
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1][0], at_limit);
  }
  // A doubled quote is one character.
  EXPECT_EQ(read_all("\"\"\"" + std::string(CsvReader::FIELD_LIMIT - 1, 'e') + "\"")[0][0].size(),
            CsvReader::FIELD_LIMIT);

  // In the third form the extra character follows the closing quote; it is appended to the same
  // field and so counts towards the same limit.
  for (const std::string& field : {at_limit + "e", "\"" + at_limit + "e\"", "\"" + at_limit + "\"e"}) {
    try {
      read_all("header\r\n\"multi\nline\",x\r\nok," + field + "\n");
      FAIL() << "no error";
    } catch (const platform::CsvSyntaxError& error) {
      EXPECT_EQ(error.kind(), "CsvSyntaxError");
      EXPECT_STREQ(error.what(), "field larger than field limit (131072) on line 4");
    }
  }
}

}  // namespace
}  // namespace pellmoor::creator_list
