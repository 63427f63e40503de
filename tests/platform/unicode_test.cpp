#include "platform/unicode.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pellmoor::platform
