/*
 * Runs decode_json_string_body over a table of string bodies without their enclosing quotes and
 * compares each result with the decoded UTF-8, or with nullopt where the body must be refused. The
 * checks do not stop at the first mismatch, so one run reports each failing body.
 */
#include "platform/json_string.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pellmoor::platform {
namespace {

TEST(JsonStringTest, DecodesStringBodies) {
  struct Case {
    std::string body;
    std::optional<std::string> decoded;
  };
  // The NUL case gives its length, 7, because a plain literal would end at the NUL: two bytes each
  // for é and É, then space, NUL and full stop.
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {R"(a\"b\\c\/d)", R"(a"b\c/d)"},
      {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
      {R"(\u00e9\u00C9 \u0000.)", std::string("\u00E9\u00C9 \0.", 7)},
      {"caf\u00E9 \xF0\x9F\x94\xA5", "caf\u00E9 \xF0\x9F\x94\xA5"},
      {R"(\ud83d\udd25)", "\xF0\x9F\x94\xA5"},
      // Lone surrogates, as the parser reads them once mended.
      {R"(\ud83d x)", "\uFFFD x"},
      {R"(\udd25)", "\uFFFD"},
      {R"(\udd25\ud83d)", "\uFFFD\uFFFD"},
      {R"(\ud83d\ud83d\udd25)", "\uFFFD\xF0\x9F\x94\xA5"},
      {R"(\ud83d\u0041)", "\uFFFDA"},
      {R"(\ud83d\\udd25)", "\uFFFD\\udd25"},
      {R"(\x)", std::nullopt},
      {R"(\u12)", std::nullopt},
      {R"(\u12G4)", std::nullopt},
      {R"(\ud83d\uZZZZ)", std::nullopt},
      {"ends with \\", std::nullopt},
      {"raw\ttab", std::nullopt},
      {"raw \" quote", std::nullopt},
      {"bad \xFF byte", std::nullopt},
      {"\\\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_json_string_body(c.body), c.decoded) << c.body;
}

}  // namespace
}  // namespace pellmoor::platform
