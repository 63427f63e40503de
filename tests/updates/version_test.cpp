/*
 * Checks version parsing and comparison with two tables, each run by one loop that prints the
 * row's texts on failure. The parsed numbers are compared as strings of digits, so the rows can
 * use numbers of any length. A text that is no release version parses to no value, and in a
 * comparison it makes the answer false on either side.
 */
#include "updates/version.h"

#include <gtest/gtest.h>

namespace pellmoor::updates {
namespace {

const std::string HUGE = "340282366920938463463374607431768211457";  // beyond any integer type

TEST(VersionTest, ParsesReleaseVersionsOnly) {
  struct Case {
    std::string text;
    std::optional<VersionNumber> number;
  };
  // Leading zeros go but one digit stays: "01.002.000" gives "1", "2" and "0". The last row passes
  // its length of 4 so that the NUL stays inside; without it the text would end at "1" and be
  // valid.
  const Case cases[] = {
      {"1.0.6", VersionNumber{"1", "0", "6"}},
      {"v1.0.7", VersionNumber{"1", "0", "7"}},
      {"7", VersionNumber{"7"}},
      {"01.002.000", VersionNumber{"1", "2", "0"}},
      {"v" + HUGE + ".0" + HUGE, VersionNumber{HUGE, HUGE}},
      {"vv1.0.7", std::nullopt},  // only one "v" is removed
      {"V1.0.7", std::nullopt},
      {"1.0.7-beta", std::nullopt},
      {"1.0.6-rc", std::nullopt},
      {"1.0.7 ", std::nullopt},
      {" 1.0.7", std::nullopt},
      {"1.0.7\n", std::nullopt},
      {"+1.0", std::nullopt},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"1..7", std::nullopt},
      {".1", std::nullopt},
      {"1.", std::nullopt},
      {"development", std::nullopt},
      {"\xD9\xA1.\xD9\xA0", std::nullopt},  // Arabic-Indic digits are digits, but not ASCII
      {"\xEF\xBC\x91.0", std::nullopt},     // full-width 1
      {std::string("1\0.0", 4), std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(parse_version(text), number) << '"' << text << '"';
}

TEST(VersionTest, ComparesNumberByNumberWithZerosForMissingNumbers) {
  struct Case {
    std::string latest;
    std::string current;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.7", "1.0.6", true},
      {"1.0.6", "1.0.6", false},
      {"1.0.5", "1.0.6", false},
      {"1.0.6", "1.0.6.0", false},
      {"1.0.6.0", "1.0.6", false},
      {"1.0.6.1", "1.0.6", true},
      {"1.0.10", "1.0.9", true},  // numbers, not text
      {"1.0.9", "1.0.10", false},
      {"1.1", "1.0.99", true},
      {"v1.0.7", "1.0.6", true},
      {"1.0.7", "v1.0.6", true},
      {"001.0.007", "1.0.6", true},
      {"1.0.7-beta", "1.0.6", false},
      {"1.0.7 ", "1.0.6", false},
      {"V1.0.7", "1.0.6", false},
      {"", "1.0.6", false},
      {"1.0.7", "1.0.6-rc", false},  // a build stamp that is no release never sees a newer one
      {"1.0.7", "development", false},
      {HUGE, "1", true},
      {"1." + HUGE, "1." + HUGE + ".0", false},
      {"1.0" + HUGE, "1." + HUGE, false},  // leading zeros do not make a number longer
      {"2", "1." + HUGE, true},
      {"340282366920938463463374607431768211458", HUGE, true},
      {"340282366920938463463374607431768211456", HUGE, false},
  };
  for (const auto& [latest, current, newer] : cases) {
    EXPECT_EQ(is_newer_version(latest, current), newer) << '"' << latest << "\" vs \"" << current << '"';
  }
}

}  // namespace
}  // namespace pellmoor::updates
