#pragma once

// The cleaning's disguise steps one at a time: the reference that the fused
// pass of undo_escapes_and_disguises, which does them all at once, is held to.
// Each gives what a replace-all of its pattern gives, in time linear in the text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "discovery/email_patterns.h"
#include "platform/ascii.h"
#include "platform/unicode.h"

namespace pellmoor::test_support {

namespace cleaning_detail {

// What a byte may be to a padded replacement. Most bytes are neither white
// space nor the start of the literal, and a tight loop passes over them.
enum class ByteRole : unsigned char { other, white_space, literal_start, non_ascii };

// Replace-all of "\s*LITERAL\s*" by one character, in place: the text only
// shrinks. The leftmost match belongs to the first literal at or after the
// scan position, and begins where the white space directly before that
// literal begins (but not before the scan position); both runs of white space
// are taken whole, since nothing after them can fail. `literal_length` gives
// the bytes of the literal at an offset, or 0; every literal begins with one
// of `literal_starts`, never with white space.
template <typename LiteralLength>
inline void replace_padded(std::string& text, std::string_view literal_starts, LiteralLength literal_length,
                           char replacement) {
  std::array<ByteRole, 256> roles{};
  for (std::size_t byte = 0; byte < roles.size(); ++byte) {
    if (byte >= 0x80) roles[byte] = ByteRole::non_ascii;
    if (platform::is_ascii_space(static_cast<char>(byte))) roles[byte] = ByteRole::white_space;
  }
  for (const char c : literal_starts) roles[static_cast<unsigned char>(c)] = ByteRole::literal_start;
  const auto role_at = [&](std::size_t at) { return roles[static_cast<unsigned char>(text[at])]; };

  std::size_t written = 0;  // the result so far is text[0, written)
  std::size_t copied = 0;   // input before this is in the result or replaced
  const auto keep_until = [&](std::size_t end) {
    if (written != copied)
      std::char_traits<char>::move(text.data() + written, text.data() + copied, end - copied);
    written += end - copied;
  };
  std::size_t white_start = std::string_view::npos;  // start of the white space that ends at `at`
  std::size_t at = 0;
  while (at < text.size()) {
    const ByteRole role = role_at(at);
    if (role == ByteRole::other) {
      white_start = std::string_view::npos;
      do ++at;
      while (at < text.size() && role_at(at) == ByteRole::other);
    } else if (role == ByteRole::literal_start) {
      if (const std::size_t literal = literal_length(text, at); literal > 0) {
        keep_until(white_start == std::string_view::npos ? at : white_start);
        text[written++] = replacement;
        at += literal;
        for (std::size_t white = 0; at < text.size() && (white = platform::white_space_length(text, at)) > 0;)
          at += white;
        copied = at;
      } else {
        ++at;
      }
      white_start = std::string_view::npos;
    } else if (role == ByteRole::white_space) {
      if (white_start == std::string_view::npos) white_start = at;
      do ++at;
      while (at < text.size() && role_at(at) == ByteRole::white_space);
    } else if (const std::size_t white = platform::white_space_length(text, at); white > 0) {
      if (white_start == std::string_view::npos) white_start = at;
      at += white;
    } else {
      // A non-ASCII character that is not white space: step over all of it.
      white_start = std::string_view::npos;
      platform::decode_code_point(text, at);
    }
  }
  keep_until(text.size());
  text.resize(written);
}

// Replace-all of "\s*(\[word\]|\(word\))\s*", the word in any letter case.
inline void replace_bracketed_words(std::string& text, std::string_view word, char replacement) {
  replace_padded(
      text, "[(",
      [word](std::string_view subject, std::size_t at) {
        return discovery::detail::bracketed_word_length(subject, at, word);
      },
      replacement);
}

}  // namespace cleaning_detail

// Case-insensitive; each match becomes "@".
inline constexpr std::string_view AT_WORD_PATTERN = R"(\s*(\[at\]|\(at\))\s*)";
inline void replace_at_words(std::string& text) {
  cleaning_detail::replace_bracketed_words(text, "at", '@');
}

// Case-insensitive; each match becomes ".".
inline constexpr std::string_view DOT_WORD_PATTERN = R"(\s*(\[dot\]|\(dot\))\s*)";
inline void replace_dot_words(std::string& text) {
  cleaning_detail::replace_bracketed_words(text, "dot", '.');
}

// Each match becomes "@".
inline constexpr std::string_view SPACED_AT_SIGN_PATTERN = R"(\s*@\s*)";
inline void tighten_at_signs(std::string& text) {
  cleaning_detail::replace_padded(
      text, "@", [](std::string_view, std::size_t) { return std::size_t{1}; }, '@');
}

// Each match becomes ".".
inline constexpr std::string_view SPACED_FULL_STOP_PATTERN = R"(\s*\.\s*)";
inline void tighten_full_stops(std::string& text) {
  cleaning_detail::replace_padded(
      text, ".", [](std::string_view, std::size_t) { return std::size_t{1}; }, '.');
}

}  // namespace pellmoor::test_support
