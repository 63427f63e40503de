#include "creator_list/progress.h"

#include <gtest/gtest.h>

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
      // Anything else a row holds counts as found, as it does for the run.
      {"need log in", ResultKind::address},
      {"error", ResultKind::address},
  };
  for (const auto& [result, kind] : cases) EXPECT_EQ(result_kind(result), kind) << result;
}

TEST(ProgressTest, RowsWithoutALinkCountBeforeTheirResult) {
  const CreatorTable table{
      {"Link", "Email Scraping"},
      {{"https://a", "-"}, {"https://b", "Error Fetching"}, {"https://c", ""}, {" \t", "x@y.test"}, {"", ""}},
      0,
      1};
  const RowProgress progress = count_row_progress(table);
  EXPECT_EQ(progress.without_link, 2U);
  EXPECT_EQ(progress.done, 1U);
  EXPECT_EQ(progress.to_do, 2U);
}

}  // namespace
}  // namespace pellmoor::creator_list
