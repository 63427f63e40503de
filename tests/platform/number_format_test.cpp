/*
 * Checks group_thousands on both sides of the first comma, 999 and 1000, and up to
 * 18446744073709551615, the largest value a std::uint64_t holds, which takes six commas.
 */
#include "platform/number_format.h"

#include <gtest/gtest.h>

namespace pellmoor::platform {
namespace {

TEST(NumberFormatTest, GroupsThousandsWithCommas) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234, "1,234"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {18446744073709551615ULL, "18,446,744,073,709,551,615"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(group_thousands(count), text) << count;
}

}  // namespace
}  // namespace pellmoor::platform
