#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pellmoor::platform {
namespace {

TEST(UnicodeTest, Utf8ValidityFindsTheFirstIllFormedSequence) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9 \xF0\x9D\x90\x9A"));
  EXPECT_EQ(find_invalid_utf8("ab\xE9"
                              "cd"),
            2U);                                     // Latin-1 é
  EXPECT_EQ(find_invalid_utf8("\xED\xA0\x80"), 0U);  // encoded surrogate
  EXPECT_EQ(find_invalid_utf8("ok\xC0\xAF"), 2U);    // overlong "/"
  EXPECT_EQ(find_invalid_utf8("\xF0\x9D\x90"), 0U);  // truncated at the end
}

TEST(UnicodeTest, LengthsAndPrefixesCountCodePoints) {
  const std::string text =
      "a\xC3\xA9\xF0\x9D\x90\x9A"
      "b";  // a é 𝐚 b
  EXPECT_EQ(code_point_length(text), 4U);
  EXPECT_EQ(code_point_prefix(text, 2), "a\xC3\xA9");
  EXPECT_EQ(code_point_prefix(text, 3), "a\xC3\xA9\xF0\x9D\x90\x9A");
  EXPECT_EQ(code_point_prefix(text, 10), text);
}

TEST(UnicodeTest, NormalisationFoldingAndWhiteSpace) {
  EXPECT_EQ(nfkc("\xEF\xBC\xA1\xF0\x9D\x90\x9B\xEF\xBC\xA0"), "Ab@");  // full-width A, bold b, full-width @
  EXPECT_EQ(nfkc("\xEF\xBC\xA1\xFF"), "A\xEF\xBF\xBD");                // an ill-formed byte becomes U+FFFD
  EXPECT_EQ(case_fold("Stra\xC3\x9F"
                      "E"),
            "strasse");
  EXPECT_EQ(trim_white_space("\xC2\xA0\t name \xE3\x80\x80\n"), "name");  // NBSP and ideographic space
  EXPECT_EQ(trim_white_space(" \t "), "");
  EXPECT_TRUE(is_white_space(0x2028));
  EXPECT_FALSE(is_white_space(0x200B));  // zero-width space is not white space
  // Byte lengths of the character at an offset: tab, ideographic space, then a letter.
  const std::string_view text = "\t\xE3\x80\x80x";
  EXPECT_EQ(white_space_length(text, 0), 1U);
  EXPECT_EQ(white_space_length(text, 1), 3U);
  EXPECT_EQ(white_space_length(text, 4), 0U);
}

// What a page or a server sends can hold terminal escapes: every control
// character goes, as a code point, and nothing else does.
TEST(UnicodeTest, ControlCharactersAreStrippedForLogsAndTerminals) {
  const std::pair<std::string, std::string> cases[] = {
      {"image/png\x1b]2;TITLE\x07\x1b[31mRED", "image/png]2;TITLE[31mRED"},
      {std::string("a\tb\r\nc\x7f\0d", 10), "a bcd"},
      // C1 controls: CSI (U+009B), ST (U+009C), OSC (U+009D) and the first and last of them.
      {"x\xC2\x9B"
       "31m\xC2\x9D"
       "0;t\xC2\x9Cy\xC2\x80\xC2\x9F",
       "x31m0;ty"},
      // Bytes 0x80 to 0x9F inside other characters (the euro sign) are no controls.
      {"caf\xC3\xA9 \xE2\x82\xAC\xC2\xA0\xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC\xC2\xA0\xF0\x9F\x98\x80"},
      {"bad\x9B"
       "byte\xC3",
       "bad\xEF\xBF\xBD"
       "byte\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(strip_control_characters(text), shown) << text;
}

// The quick path normalises only the pieces that need it: it must give what
// normalising the whole text gives, whatever stands next to those pieces.
TEST(UnicodeTest, NormalisingOnlyWhatChangesEqualsNormalisingTheWhole) {
  const std::vector<std::string> pieces = {"a",
                                           "e",
                                           "<",
                                           " ",
                                           "\xC3\xA9",
                                           "e\xCC\x81",
                                           "\xCC\x81",
                                           "\xCC\xB8",
                                           "\xEF\xBC\xA1",
                                           "\xF0\x9D\x90\x9B",
                                           "\xEF\xAC\x81",
                                           "\xE6\x97\xA5",
                                           "\xE1\x84\x80",
                                           "\xE1\x85\xA1",
                                           "\xC2\xA0",
                                           "\xFF",
                                           "\xC3",
                                           "\xE2\x91\xA0",
                                           "\xF0\x9F\x98\x80"};
  std::mt19937 random(17);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    const std::optional<std::string> changed = nfkc_if_changed(text);
    ASSERT_EQ(changed.value_or(text), nfkc(text)) << i;
  }
  // Text that is NFKC already is not copied: ASCII, precomposed letters, CJK.
  EXPECT_FALSE(nfkc_if_changed("plain ascii @ ."));
  EXPECT_FALSE(nfkc_if_changed("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_TRUE(nfkc_if_changed("caf\xC3\xA9 \xEF\xBC\xA1"));
}

}  // namespace
}  // namespace pellmoor::platform
