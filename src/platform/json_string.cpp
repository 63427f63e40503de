/*
 * Decodes in one pass from left to right: each run of plain bytes is copied whole, then the byte
 * that ended it is copied, decoded as an escape or refused.
 */
#include "platform/json_string.h"

#include "platform/unicode.h"

namespace pellmoor::platform {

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
    // A backslash as the last byte has no letter after it to read.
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
        // What follows is not consumed, so the next round decodes it by itself.
        code_point = REPLACEMENT_CHARACTER;
      }
    } else if (is_low_surrogate(code_point)) {
      code_point = REPLACEMENT_CHARACTER;
    }
    append_code_point(decoded, code_point);
  }
  // Escapes are pure ASCII, so checking the body covers the bytes copied from it.
  if (has_non_ascii && !is_valid_utf8(body)) return std::nullopt;
  return decoded;
}

}  // namespace pellmoor::platform
