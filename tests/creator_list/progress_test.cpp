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
