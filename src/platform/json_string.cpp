#include "platform/json_string.h"

#include <array>

#include "platform/ascii.h"
#include "platform/unicode.h"

namespace pellmoor::platform {
namespace {

constexpr std::array<JsonStringByte, 256> STRING_BYTES = [] {
  std::array<JsonStringByte, 256> bytes{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) bytes[byte] = JsonStringByte::control;
  for (std::size_t byte = 0x80; byte < bytes.size(); ++byte) bytes[byte] = JsonStringByte::non_ascii;
  bytes['"'] = JsonStringByte::quote;
  bytes['\\'] = JsonStringByte::backslash;
  return bytes;
}();

}  // namespace

JsonStringByte json_string_byte(char c) noexcept {
  return STRING_BYTES[static_cast<unsigned char>(c)];
}

std::optional<unsigned> unicode_escape_at(std::string_view json, std::size_t at) noexcept {
  if (json.size() < 6 || at > json.size() - 6 || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (const char c : json.substr(at + 2, 4)) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

std::optional<std::string> decode_json_string_body(std::string_view body) {
  std::string decoded;
  decoded.reserve(body.size());
  bool has_non_ascii = false;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t plain_start = at;
    while (at < body.size() && json_string_byte(body[at]) == JsonStringByte::plain) ++at;
    decoded.append(body, plain_start, at - plain_start);
    if (at == body.size()) break;
    switch (json_string_byte(body[at])) {
      case JsonStringByte::non_ascii:
        has_non_ascii = true;
        decoded += body[at++];
        continue;
      case JsonStringByte::backslash: break;
      default: return std::nullopt;
    }
    if (at + 1 == body.size()) return std::nullopt;
    if (const char c = json_simple_escape(body[at + 1]); c != '\0') {
      decoded += c;
      at += 2;
      continue;
    }
    const std::optional<unsigned> unit = unicode_escape_at(body, at);
    if (!unit) return std::nullopt;
    at += 6;
    char32_t code_point = *unit;
    if (is_high_surrogate(code_point)) {
      if (const auto low = unicode_escape_at(body, at); low && is_low_surrogate(*low)) {
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
        at += 6;
      } else {
        code_point = REPLACEMENT_CHARACTER;
      }
    } else if (is_low_surrogate(code_point)) {
      code_point = REPLACEMENT_CHARACTER;
    }
    append_code_point(decoded, code_point);
  }
  if (has_non_ascii && !is_valid_utf8(body)) return std::nullopt;
  return decoded;
}

}  // namespace pellmoor::platform
