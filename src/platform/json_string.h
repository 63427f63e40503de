#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::platform {

// JSON strings as a page's own parser reads them, for text that is read in
// place rather than parsed as a whole document: a lone surrogate escape reads
// as U+FFFD rather than failing.

// The text between a JSON string's quotes, decoded; no value when JSON
// cannot decode it (a raw quote or control character, an undefined escape,
// bytes that are not UTF-8).
std::optional<std::string> decode_json_string_body(std::string_view body);

// The code unit of a "\uXXXX" escape at `at`, or no value.
std::optional<unsigned> unicode_escape_at(std::string_view json, std::size_t at) noexcept;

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

// What a byte inside a JSON string is; plain bytes are most of them.
enum class JsonStringByte : unsigned char { plain, non_ascii, quote, backslash, control };
JsonStringByte json_string_byte(char c) noexcept;

}  // namespace pellmoor::platform
