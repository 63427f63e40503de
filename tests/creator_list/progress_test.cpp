#include "creator_list/progress.h"

#include <gtest/gtest.h>

#include "support/address_cases.h"

namespace pellmoor::creator_list {
namespace {

TEST(ProgressTest, FinalResultsAreNonEmptyAndDoNotBeginWithError) {
  for (const std::string_view result :
       {"-", "Need Log In", "a@b.test", " a@b.test\n", "error in lower case"}) {
    EXPECT_TRUE(is_final_result(result)) << result;
  }
  for (const std::string_view result : {"", " \t", "\xC2\xA0", "Error Fetching",
                                        "\xE2\x80\x83"
                                        "Error",
                                        "Errors"}) {
    EXPECT_FALSE(is_final_result(result)) << result;
  }
}

TEST(ProgressTest, ResultKindsIgnoreSurroundingWhiteSpaceAndMatchTheMarkersExactly) {
  const std::pair<std::string_view, ResultKind> cases[] = {
      {"", ResultKind::not_looked_up},
      {" \t\xC2\xA0", ResultKind::not_looked_up},
      {"Error Fetching", ResultKind::error},
      {" Errors\n", ResultKind::error},
      {"Need Log In", ResultKind::need_log_in},
      {" Need Log In ", ResultKind::need_log_in},
      {"-", ResultKind::no_address},
      {"\t-", ResultKind::no_address},
      {"jane@mail.co", ResultKind::address},
      // An address shape is judged before the "Error" rule: no white space,
      // one "@" after some text, a "." inside the domain.
      {" Error@mail.co\n", ResultKind::address},
      {"Error x@mail.co", ResultKind::error},
      {"Error\u00A0x@mail.co", ResultKind::error},
      {"Error@mail.", ResultKind::error},
      {"Error@.co", ResultKind::error},
      {"Error@mail", ResultKind::error},
      // Anything else a row holds counts as found, as it does for the run.
      {"need log in", ResultKind::address},
      {"error", ResultKind::address},
  };
  for (const auto& [result, kind] : cases) EXPECT_EQ(result_kind(result), kind) << result;
}

// Counting and exporting take an address for an address; a run still looks
// up again whatever begins with "Error".
TEST(ProgressTest, AnAddressThatBeginsWithErrorIsFoundYetLookedUpAgain) {
  for (const auto& [value, is_address] : test_support::address_cases()) {
    EXPECT_EQ(result_kind(value), is_address ? ResultKind::address : ResultKind::error) << value;
    EXPECT_FALSE(is_final_result(value)) << value;
  }
}

TEST(ProgressTest, RowsWithoutALinkCountBeforeTheirResult) {
  const CreatorTable table{{"Link", "Email Scraping"},
                           {{"https://a", "-"},
                            {"https://b", "Error Fetching"},
                            {"https://c", ""},
                            {" \t", "x@y.test"},
                            {"", ""},
                            {"https://d", "ErrorCode.Design@gmail.com"}},
                           0,
                           1};
  const RowProgress progress = count_row_progress(table);
  EXPECT_EQ(progress.without_link, 2U);
  EXPECT_EQ(progress.done, 2U);
  EXPECT_EQ(progress.to_do, 2U);
  EXPECT_EQ(row_state(table, table.rows[5]), RowState::to_do);
}

}  // namespace
}  // namespace pellmoor::creator_list
