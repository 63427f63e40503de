#include "platform/html_references.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pellmoor::platform {
namespace {

// Every named reference in several contexts, numeric references of every
// kind, malformed ones and random mixtures, with what Python's html.unescape
// makes of them (tools/generate_html_references.py writes the file).
TEST(HtmlReferencesTest, DecodesAsPythonsUnescapeDoes) {
  const char* data = std::getenv("PELLMOOR_TEST_DATA");
  ASSERT_NE(data, nullptr);
  std::ifstream cases(std::string(data) + "/html_references/unescape_cases.jsonl");
  ASSERT_TRUE(cases) << "missing fixture";
  std::string line;
  int checked = 0;
  while (std::getline(cases, line)) {
    const auto record = nlohmann::json::parse(line);
    const auto input = record.at("in").get<std::string>();
    const auto expected = record.at("out").get<std::string>();
    EXPECT_EQ(decode_html_references(input), expected) << "input: " << input;
    const std::optional<std::string> changed = decode_html_references_if_changed(input);
    EXPECT_EQ(changed.value_or(input), expected) << "input: " << input;
    EXPECT_EQ(changed.has_value(), expected != input) << "input: " << input;
    ++checked;
  }
  EXPECT_GT(checked, 2231);
}

TEST(HtmlReferencesTest, KeepsWhatTheStandardKeeps) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // html.unescape drops these control and non-character code points.
  const Case cases[] = {
      {"&#1;", "\x01"},
      {"&#x0B;", "\x0B"},
      {"&#127;", "\x7F"},
      {"&#xFFFF;", "\xEF\xBF\xBF"},
      {"&#xFDD0", "\xEF\xB7\x90"},
      {"&#x81;&#x9D;", "\xC2\x81\xC2\x9D"},          // not in Windows-1252
      {"&#x80;&#150;", "\xE2\x82\xAC\xE2\x80\x93"},  // euro sign, en dash
      {"a\xFF&amp;\xC3", "a\xFF&\xC3"},              // bytes outside references pass through
  };
  for (const Case& c : cases) EXPECT_EQ(decode_html_references(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace pellmoor::platform
