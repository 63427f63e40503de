#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::platform {

// Text is UTF-8 in std::string throughout; these helpers count and change it
// by code points, with ICU's tables.

// True when every byte sequence is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

// Byte offset of the first ill-formed sequence, or npos when there is none.
std::size_t find_invalid_utf8(std::string_view text) noexcept;

// Number of code points of valid UTF-8 text.
std::size_t code_point_length(std::string_view text) noexcept;

// The first `count` code points of valid UTF-8 text (all of it when shorter).
std::string_view code_point_prefix(std::string_view text, std::size_t count) noexcept;

// What text shows in place of a character that cannot be read.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code point that starts at byte `offset`, moving `offset` past it; an
// ill-formed sequence reads as U+FFFD.
char32_t decode_code_point(std::string_view text, std::size_t& offset) noexcept;

// Appends a code point (at most U+10FFFF, not a surrogate) as UTF-8.
inline void append_code_point(std::string& out, char32_t code_point) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    out += byte(code_point);
  } else if (code_point < 0x800) {
    out += byte(0xC0 | (code_point >> 6));
    out += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += byte(0xE0 | (code_point >> 12));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  } else {
    out += byte(0xF0 | (code_point >> 18));
    out += byte(0x80 | ((code_point >> 12) & 0x3F));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  }
}

// Unicode Normalization Form KC; ill-formed sequences become U+FFFD.
std::string nfkc(std::string_view text);

// The same, when it differs from the text; no value when the text is NFKC
// already. Stretches of ASCII, and runs of other characters that pass ICU's
// quick check, are looked at without being copied.
std::optional<std::string> nfkc_if_changed(std::string_view text);

// Full Unicode case folding ("Straße" and "STRASSE" fold alike).
std::string case_fold(std::string_view text);

// Unicode White_Space: space, tab, line breaks, no-break space and the other separators.
bool is_white_space(char32_t code_point) noexcept;

// Bytes of the white-space character that starts at byte `offset` (inside
// the text), or 0 when another character starts there.
std::size_t white_space_length(std::string_view text, std::size_t offset) noexcept;

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

// Text from outside (a page, a server, a CSV cell) as a log line or a
// terminal may show it: C0 controls, DEL and C1 controls (U+0080 to U+009F)
// removed, so that no escape sequence can retitle, recolour or forge
// anything; a tab becomes a space and an ill-formed sequence U+FFFD. All
// other text, non-ASCII included, stays as it is.
std::string strip_control_characters(std::string_view text);

}  // namespace pellmoor::platform
