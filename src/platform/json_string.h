#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace pellmoor::platform {

// JSON strings as a page's own parser reads them, for text that is read in
// place rather than parsed as a whole document: a lone surrogate escape reads
// as U+FFFD rather than failing.

// The text between a JSON string's quotes, decoded; no value when JSON
// cannot decode it (a raw quote or control character, an undefined escape,
// bytes that are not UTF-8).
std::optional<std::string> decode_json_string_body(std::string_view body);

// The code unit of a "\uXXXX" escape at `at`, or no value.
constexpr std::optional<unsigned> unicode_escape_at(std::string_view json, std::size_t at) noexcept {
  if (json.size() < 6 || at > json.size() - 6 || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (const char c : json.substr(at + 2, 4)) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

constexpr bool is_high_surrogate(unsigned unit) noexcept {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(unsigned unit) noexcept {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The character that a one-letter escape stands for, or '\0' when the letter
// is not one of them.
constexpr char json_simple_escape(char letter) noexcept {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return '\0';
  }
}

// What a byte inside a JSON string is; plain bytes are most of them, and the
// readers' tight loops look each one up here, so the table stays inline.
enum class JsonStringByte : unsigned char { plain, non_ascii, quote, backslash, control };

inline constexpr std::array<JsonStringByte, 256> JSON_STRING_BYTES = [] {
  std::array<JsonStringByte, 256> bytes{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) bytes[byte] = JsonStringByte::control;
  for (std::size_t byte = 0x80; byte < bytes.size(); ++byte) bytes[byte] = JsonStringByte::non_ascii;
  bytes['"'] = JsonStringByte::quote;
  bytes['\\'] = JsonStringByte::backslash;
  return bytes;
}();

constexpr JsonStringByte json_string_byte(char c) noexcept {
  return JSON_STRING_BYTES[static_cast<unsigned char>(c)];
}

}  // namespace pellmoor::platform
