#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "discovery/email_patterns.h"

namespace pellmoor::discovery {

// The patterns that read a profile page. Two of them have hand-written forms
// that give exactly what a leftmost PCRE2 search of the pattern gives, in time
// linear in the page: on a hostile page the patterns backtrack quadratically
// ("<script" after "<script" without a ">") or keep a frame per character of
// a long string, which a megabyte pushes past the engine's limits, and a limit
// is an error where a large but honest page needs a result. White space is
// Unicode's White_Space property, as in the address patterns.

// The log-in wall's button. Case-insensitive; "\b" is a Unicode word boundary.
inline constexpr std::string_view LOG_IN_MARKER_PATTERN =
    R"(data-e2e=["\']?share-list-blocked-login-button\b)";

// The page's meta description (capture 1). Case-insensitive.
inline constexpr std::string_view META_DESCRIPTION_PATTERN =
    R"re(<meta\s+name="description"\s+content="([^"]*)")re";

// The service's security check (a puzzle to solve before the profile shows),
// known by its structure rather than its words, which a bio may also hold:
// the title together with the puzzle's container element or its settings
// script. Both case-insensitive; the tag's attributes are bounded so that a
// page of unclosed tags is still read in linear time.
inline constexpr std::string_view SECURITY_CHECK_TITLE_PATTERN =
    R"(<title\b[^<>]{0,200}>\s*Security Check\s*</title>)";
inline constexpr std::string_view SECURITY_CHECK_ELEMENT_PATTERN =
    R"(\bid\s*=\s*["\']?captcha(?:_container|-config)\b)";
bool is_security_check_page(std::string_view page);

// A match and its capture 1, as byte offsets.
struct CaptureMatch {
  TextSpan whole;
  TextSpan capture;

  bool operator==(const CaptureMatch&) const = default;
};

// The script element that carries the page's data (capture 1). Dot-all.
inline constexpr std::string_view EMBEDDED_DATA_PATTERN =
    R"(<script[^>]+id=["\']__UNIVERSAL_DATA_FOR_REHYDRATION__["\'][^>]*>(.*?)</script>)";
std::optional<CaptureMatch> find_embedded_data(std::string_view page);

// A bio string anywhere in the page: the body of a "signature" member's
// string, escapes undecoded (capture 1).
inline constexpr std::string_view SIGNATURE_PATTERN = R"re("signature"\s*:\s*"((?:[^"\\]|\\.)*)")re";
// The leftmost match that begins at or after `from`; iterating from each
// match's end gives find-all.
std::optional<CaptureMatch> find_signature(std::string_view page, std::size_t from = 0);

}  // namespace pellmoor::discovery
