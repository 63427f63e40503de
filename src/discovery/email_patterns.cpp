#include "discovery/email_patterns.h"

#include <array>

#include "platform/unicode.h"

namespace pellmoor::discovery {
namespace {

constexpr std::size_t NONE = std::string_view::npos;

bool is_ascii_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_alphanumeric(char c) noexcept {
  return is_ascii_letter(c) || (c >= '0' && c <= '9');
}
bool is_local_part_char(char c) noexcept {
  return is_ascii_alphanumeric(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool is_label_char(char c) noexcept {
  return is_ascii_alphanumeric(c) || c == '-';
}

char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at,
                               std::string_view lower_case_word) noexcept {
  if (text.size() - at < lower_case_word.size()) return false;
  for (std::size_t i = 0; i < lower_case_word.size(); ++i) {
    if (ascii_lower(text[at + i]) != lower_case_word[i]) return false;
  }
  return true;
}

// Bytes of the white-space character at `at`, or 0.
std::size_t white_space_length(std::string_view text, std::size_t at) noexcept {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
  std::size_t next = at;
  const char32_t code_point = platform::decode_code_point(text, next);
  return platform::is_white_space(code_point) ? next - at : 0;
}

// Replace-all of "\s*LITERAL\s*". The leftmost match belongs to the first
// literal at or after the scan position, and begins where the white space
// directly before that literal begins (but not before the scan position);
// both runs of white space are taken whole, since nothing after them can fail.
// `literal_length` gives the bytes of the literal at an offset, or 0; a
// literal never begins with white space.
template <typename LiteralLength>
std::string replace_padded(std::string_view text, LiteralLength literal_length,
                           std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t white_start = NONE;  // start of the white space that ends at `at`
  std::size_t at = 0;
  while (at < text.size()) {
    if (const std::size_t literal = literal_length(text, at); literal > 0) {
      out.append(text, copied, (white_start == NONE ? at : white_start) - copied);
      out += replacement;
      at += literal;
      while (at < text.size()) {
        const std::size_t white = white_space_length(text, at);
        if (white == 0) break;
        at += white;
      }
      copied = at;
      white_start = NONE;
    } else if (const std::size_t white = white_space_length(text, at); white > 0) {
      if (white_start == NONE) white_start = at;
      at += white;
    } else {
      white_start = NONE;
      ++at;
    }
  }
  out.append(text, copied);
  return out;
}

// "[word]" or "(word)" in any letter case.
std::size_t bracketed_word_length(std::string_view text, std::size_t at, std::string_view word) noexcept {
  const char close = text[at] == '[' ? ']' : text[at] == '(' ? ')' : '\0';
  if (close == '\0' || !starts_with_ignoring_case(text, at + 1, word)) return 0;
  const std::size_t end = at + 1 + word.size();
  return end < text.size() && text[end] == close ? word.size() + 2 : 0;
}

// End of the local part that begins at `start`, when `start` may begin one:
// an ASCII letter or digit not preceded by a local-part character. NONE otherwise.
std::size_t local_part_end(std::string_view text, std::size_t start) noexcept {
  if (!is_ascii_alphanumeric(text[start]) || (start > 0 && is_local_part_char(text[start - 1]))) return NONE;
  std::size_t end = start;
  while (end < text.size() && is_local_part_char(text[end])) ++end;
  return end;
}

// The leftmost match at or after `from`: a local part, "@", and what
// `domain_end` accepts after it (it returns NONE to refuse). The local part
// is a whole run of local-part characters, as "@" is not one of them.
template <typename DomainEnd>
std::optional<TextSpan> find_address(std::string_view text, std::size_t from, DomainEnd domain_end) {
  std::size_t start = from;
  while (start < text.size()) {
    const std::size_t at_sign = local_part_end(text, start);
    if (at_sign == NONE) {
      ++start;
      continue;
    }
    if (at_sign < text.size() && text[at_sign] == '@') {
      if (const std::size_t end = domain_end(text, at_sign + 1); end != NONE) return TextSpan{start, end};
    }
    // No match can begin inside the run, where the look-behind fails.
    start = at_sign;
  }
  return std::nullopt;
}

// Labels joined by single dots run on as far as they go; backtracking then
// settles on the last label after the first one that is two or more letters,
// the only place where "\.[a-zA-Z]{2,}(?![a-zA-Z0-9-])" can match.
std::size_t full_domain_end(std::string_view text, std::size_t begin) noexcept {
  if (begin >= text.size() || !is_label_char(text[begin])) return NONE;
  std::size_t at = begin;
  while (at < text.size() && is_label_char(text[at])) ++at;
  std::size_t end = NONE;
  while (at + 1 < text.size() && text[at] == '.' && is_label_char(text[at + 1])) {
    const std::size_t label_start = ++at;
    bool letters_only = true;
    for (; at < text.size() && is_label_char(text[at]); ++at)
      letters_only = letters_only && is_ascii_letter(text[at]);
    if (letters_only && at - label_start >= 2) end = at;
  }
  return end;
}

// No provider name begins another, so at most one of them can match.
constexpr std::array<std::string_view, 10> PROVIDERS{"gmail", "yahoo", "hotmail", "outlook", "icloud",
                                                     "aol",   "live",  "msn",     "ymail",   "protonmail"};

std::size_t provider_end(std::string_view text, std::size_t begin) noexcept {
  for (const std::string_view provider : PROVIDERS) {
    if (!starts_with_ignoring_case(text, begin, provider)) continue;
    const std::size_t end = begin + provider.size();
    if (end < text.size() && (is_label_char(text[end]) || text[end] == '.')) return NONE;
    return end;
  }
  return NONE;
}

}  // namespace

std::string replace_at_words(std::string_view text) {
  return replace_padded(
      text, [](std::string_view subject, std::size_t at) { return bracketed_word_length(subject, at, "at"); },
      "@");
}

std::string replace_dot_words(std::string_view text) {
  return replace_padded(
      text,
      [](std::string_view subject, std::size_t at) { return bracketed_word_length(subject, at, "dot"); },
      ".");
}

std::string tighten_at_signs(std::string_view text) {
  return replace_padded(
      text,
      [](std::string_view subject, std::size_t at) -> std::size_t { return subject[at] == '@' ? 1 : 0; },
      "@");
}

std::string tighten_full_stops(std::string_view text) {
  return replace_padded(
      text,
      [](std::string_view subject, std::size_t at) -> std::size_t { return subject[at] == '.' ? 1 : 0; },
      ".");
}

std::optional<TextSpan> find_email(std::string_view text, std::size_t from) {
  return find_address(text, from, full_domain_end);
}

std::optional<TextSpan> find_incomplete_provider_email(std::string_view text, std::size_t from) {
  return find_address(text, from, provider_end);
}

}  // namespace pellmoor::discovery
