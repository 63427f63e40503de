#include "platform/html_references.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/ascii.h"
#include "platform/html_reference_table.h"
#include "platform/unicode.h"

namespace pellmoor::platform {
namespace {

using html_reference_table::LONGEST_LEGACY_NAME;
using html_reference_table::LONGEST_NAME;
using html_reference_table::NAMED_REFERENCES;
using html_reference_table::NamedReference;

constexpr char32_t LAST_CODE_POINT = 0x10FFFF;

// What numeric references to 0x80..0x9F stand for; the five that Windows-1252
// leaves undefined keep their own value.
constexpr std::array<char32_t, 32> WINDOWS_1252_C1{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::optional<std::string_view> named_reference_text(std::string_view name) {
  const auto found = std::ranges::lower_bound(NAMED_REFERENCES, name, {}, &NamedReference::name);
  if (found == NAMED_REFERENCES.end() || found->name != name) return std::nullopt;
  return found->text;
}

char32_t numeric_reference_code_point(char32_t value) noexcept {
  if (value == 0 || value > LAST_CODE_POINT || (value >= 0xD800 && value <= 0xDFFF))
    return REPLACEMENT_CHARACTER;
  if (value >= 0x80 && value <= 0x9F) return WINDOWS_1252_C1[value - 0x80];
  return value;
}

// Decodes "&#..." at `at`, appending its character, and returns its length in
// bytes; no value when no digits follow.
std::optional<std::size_t> decode_numeric(std::string_view text, std::size_t at, std::string& out) {
  std::size_t position = at + 2;
  const bool hexadecimal = position < text.size() && (text[position] == 'x' || text[position] == 'X');
  if (hexadecimal) ++position;
  const char32_t base = hexadecimal ? 16 : 10;
  const std::size_t digits_start = position;
  char32_t value = 0;
  for (; position < text.size(); ++position) {
    const int digit = hexadecimal ? hex_digit_value(text[position])
                                  : (is_ascii_digit(text[position]) ? text[position] - '0' : -1);
    if (digit < 0) break;
    // Saturates: any value past the last code point decodes alike.
    value = std::min<char32_t>(value * base + static_cast<char32_t>(digit), LAST_CODE_POINT + 1);
  }
  if (position == digits_start) return std::nullopt;
  if (position < text.size() && text[position] == ';') ++position;
  append_code_point(out, numeric_reference_code_point(value));
  return position - at;
}

// Decodes "&name" at `at` like decode_numeric; no value when no name fits.
std::optional<std::size_t> decode_named(std::string_view text, std::size_t at, std::string& out) {
  const std::size_t name_start = at + 1;
  std::size_t run_end = name_start;
  while (run_end < text.size() && run_end - name_start < LONGEST_NAME &&
         is_ascii_alphanumeric(text[run_end])) {
    ++run_end;
  }
  // A name written with ";" is always the longest candidate: it spans the run.
  if (run_end < text.size() && text[run_end] == ';') {
    if (const auto found = named_reference_text(text.substr(name_start, run_end + 1 - name_start))) {
      out += *found;
      return run_end + 1 - at;
    }
  }
  for (std::size_t length = std::min(run_end - name_start, LONGEST_LEGACY_NAME); length > 0; --length) {
    if (const auto found = named_reference_text(text.substr(name_start, length))) {
      out += *found;
      return 1 + length;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string decode_html_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', copied)) {
    out.append(text, copied, at - copied);
    const bool numeric = at + 1 < text.size() && text[at + 1] == '#';
    const std::optional<std::size_t> length =
        numeric ? decode_numeric(text, at, out) : decode_named(text, at, out);
    if (length) {
      copied = at + *length;
    } else {
      out += '&';
      copied = at + 1;
    }
  }
  out.append(text, copied);
  return out;
}

std::optional<std::string> decode_html_references_if_changed(std::string_view text) {
  // A reference never decodes to its own text: only "&amp" gives an "&"
  // back, and without the name. So the first one that decodes is a change.
  std::string decoded;
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const bool numeric = at + 1 < text.size() && text[at + 1] == '#';
    if (numeric ? decode_numeric(text, at, decoded) : decode_named(text, at, decoded))
      return decode_html_references(text);
  }
  return std::nullopt;
}

}  // namespace pellmoor::platform
