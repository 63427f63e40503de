#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellmoor::platform {

// ASCII-only letter case and digits, for protocol text (schemes, hosts,
// header names) and the patterns' ASCII classes, where Unicode rules must not apply.

constexpr bool is_ascii(char c) noexcept {
  return static_cast<unsigned char>(c) < 0x80;
}
constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_alphanumeric(char c) noexcept {
  return is_ascii_letter(c) || is_ascii_digit(c);
}
// C's white space: space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_ascii_space(char c) noexcept {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// True when `text` holds `lower_case_word` at `at`, ASCII letters in any case.
constexpr bool matches_ignoring_ascii_case(std::string_view text, std::size_t at,
                                           std::string_view lower_case_word) noexcept {
  if (at > text.size() || text.size() - at < lower_case_word.size()) return false;
  for (std::size_t i = 0; i < lower_case_word.size(); ++i) {
    if (ascii_lower(text[at + i]) != lower_case_word[i]) return false;
  }
  return true;
}

// 0 to 15 for a hexadecimal digit, else -1.
constexpr int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace pellmoor::platform
