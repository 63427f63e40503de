/*
 * Checks, counts, normalises, folds, trims and cleans UTF-8 text with the help of ICU. Decoding
 * rests on next_code_point, which reports ill-formed bytes as a negative value; each caller
 * decides whether that means an error, a U+FFFD or a place to stop. Normalisation and validation
 * pass over ASCII quickly and leave the slower work to the other characters. The functions share
 * no state of their own, and those that return a view point into the caller's text, which must
 * outlive it.
 */
#include "platform/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace pellmoor::platform {
namespace {

// Decodes the code point at `offset` and advances it; negative when ill-formed.
UChar32 next_code_point(std::string_view text, std::size_t& offset) noexcept {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  auto index = static_cast<int32_t>(offset);
  UChar32 code_point = 0;
  // U8_NEXT moves the index on even when the bytes are ill-formed, so loops built on this function
  // come to an end. It reads the first byte without a bounds check, so offset must lie inside the
  // text.
  U8_NEXT(bytes, index, length, code_point);
  offset = static_cast<std::size_t>(index);
  return code_point;
}

icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

}  // namespace

std::size_t find_invalid_utf8(std::string_view text) noexcept {
  std::size_t offset = 0;
  while (offset < text.size()) {
    // ASCII is most of any page: pass over it eight bytes at a time.
    std::uint64_t word = 0;
    if (text.size() - offset >= sizeof word) {
      std::memcpy(&word, text.data() + offset, sizeof word);
      // A byte's top bit is set just when it is not ASCII, so one mask tests all eight. The memcpy
      // reads the word at any alignment.
      if ((word & 0x8080808080808080U) == 0) {
        offset += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[offset]) < 0x80) {
      ++offset;
      continue;
    }
    // next_code_point moves offset past a bad sequence too, so its start is kept for the answer.
    const std::size_t start = offset;
    if (next_code_point(text, offset) < 0) return start;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view text) noexcept {
  return find_invalid_utf8(text) == std::string_view::npos;
}

std::size_t code_point_length(std::string_view text) noexcept {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a code point, so counting the others counts the starts:
  // "é" is C3 A9 and adds 1.
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U ? 1 : 0;
  return count;
}

std::string_view code_point_prefix(std::string_view text, std::size_t count) noexcept {
  std::size_t offset = 0;
  // An ill-formed sequence counts as one step, and the cut falls between sequences, not inside
  // one.
  for (std::size_t taken = 0; taken < count && offset < text.size(); ++taken) next_code_point(text, offset);
  return text.substr(0, offset);
}

char32_t decode_code_point(std::string_view text, std::size_t& offset) noexcept {
  const UChar32 code_point = next_code_point(text, offset);
  return code_point < 0 ? REPLACEMENT_CHARACTER : static_cast<char32_t>(code_point);
}

std::string nfkc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // The instance belongs to ICU and must not be deleted.
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  std::string result;
  if (is_valid_utf8(text)) {
    // Straight from UTF-8 to UTF-8: a whole page's worth is mostly ASCII,
    // which this copies without a detour through UTF-16.
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(text.size()));
    normalizer->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                              nullptr, status);
  } else {
    // normalizeUTF8 would pass ill-formed bytes through; UTF-16 makes them U+FFFD.
    result = from_icu(normalizer->normalize(to_icu(text), status));
  }
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return result;
}

namespace {

// Offset of the first byte at or after `from` that is not ASCII, or npos.
std::size_t find_non_ascii(std::string_view text, std::size_t from) noexcept {
  // from must not exceed text.size(), or the unsigned subtraction in the loop condition would wrap
  // round.
  std::size_t offset = from;
  for (std::uint64_t word = 0; text.size() - offset >= sizeof word; offset += sizeof word) {
    std::memcpy(&word, text.data() + offset, sizeof word);
    if ((word & 0x8080808080808080U) != 0) break;
  }
  // After a break the byte wanted is among the next eight; otherwise fewer than eight are left to
  // look at.
  for (; offset < text.size(); ++offset) {
    if (static_cast<unsigned char>(text[offset]) >= 0x80) return offset;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> nfkc_if_changed(std::string_view text) {
  std::size_t run = find_non_ascii(text, 0);
  if (run == std::string_view::npos) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  std::string result;
  bool changed = false;
  std::size_t copied = 0;
  // No ASCII character combines with what comes before it, so the text
  // normalises piece by piece, each run of other characters together with
  // the ASCII character before it, which a combining mark may join.
  while (run != std::string_view::npos) {
    // For "abe", U+0301 (CC 81) and "c", run is 3, begin 2 and end 5, so the piece is "e" with its
    // accent. It becomes "é" and copied moves to 5, which leaves "c" for the final append.
    const std::size_t begin = run > 0 ? run - 1 : 0;
    std::size_t end = run;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
    const std::string_view piece = text.substr(begin, end - begin);
    // Ill-formed bytes become U+FFFD, which is a change.
    const icu::UnicodeString units = to_icu(piece);
    // The quick check stops where the text may not be normalised, so a span shorter than the piece
    // sends it to normalize.
    const bool normalised =
        is_valid_utf8(piece) && normalizer->spanQuickCheckYes(units, status) == units.length();
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    if (!normalised) {
      if (!changed) result.reserve(text.size() + text.size() / 8);
      changed = true;
      // The untouched text since the last rewritten piece goes in first. begin cannot fall below
      // copied: if text goes on there, text[copied] is ASCII, so the next run starts at least one
      // byte later.
      result.append(text.substr(copied, begin - copied));
      normalizer->normalize(units, status).toUTF8String(result);
      if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
      copied = end;
    }
    run = find_non_ascii(text, end);
  }
  if (!changed) return std::nullopt;
  result.append(text.substr(copied));
  return result;
}

std::string case_fold(std::string_view text) {
  // Folding can change the length, as "ß" becomes "ss". Ill-formed input turns into U+FFFD on the
  // way through UTF-16.
  return from_icu(to_icu(text).foldCase(U_FOLD_CASE_DEFAULT));
}

bool is_white_space(char32_t code_point) noexcept {
  return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

std::size_t white_space_length(std::string_view text, std::size_t offset) noexcept {
  const auto byte = static_cast<unsigned char>(text[offset]);
  // ASCII is settled without ICU: the space and the range 0x09 to 0x0D. For other characters the
  // result is the byte length, so a no-break space (C2 A0) gives 2.
  if (byte < 0x80) return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
  std::size_t next = offset;
  return is_white_space(decode_code_point(text, next)) ? next - offset : 0;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const UChar32 code_point = next_code_point(text, next);
    if (code_point < 0 || !is_white_space(static_cast<char32_t>(code_point))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Back over continuation bytes to the start of the last code point, which
    // must then decode to exactly `end`.
    std::size_t start = end - 1;
    while (start > begin && end - start < U8_MAX_LENGTH && U8_IS_TRAIL(text[start])) --start;
    std::size_t next = start;
    const UChar32 code_point = next_code_point(text, next);
    // For "a" and a no-break space, end is 3, start goes back to 1 and the decode stops at 3, so
    // end becomes 1; the "a" then ends the loop. A stray continuation byte at the end fails this
    // test and is kept.
    if (code_point < 0 || next != end || !is_white_space(static_cast<char32_t>(code_point))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string strip_control_characters(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      // Line breaks go without a space in their place, so "a\nb" gives "ab". Of an escape sequence
      // just the ESC byte goes: its "[31m" stays as plain text.
      if (byte == '\t') {
        shown += ' ';
      } else if (byte >= 0x20 && byte != 0x7F) {
        shown += static_cast<char>(byte);
      }
      ++offset;
      continue;
    }
    const std::size_t begin = offset;
    const UChar32 code_point = next_code_point(text, offset);
    if (code_point < 0) {
      shown += "\uFFFD";
    } else if (code_point > 0x9F) {
      // Code points from 0x80 to 0x9F match neither branch and are dropped; higher ones are copied
      // byte for byte.
      shown.append(text.substr(begin, offset - begin));
    }
  }
  return shown;
}

}  // namespace pellmoor::platform
