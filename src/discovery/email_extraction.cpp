#include "discovery/email_extraction.h"

#include <algorithm>

#include "discovery/discovery_settings.h"
#include "discovery/email_patterns.h"
#include "platform/ascii.h"
#include "platform/html_references.h"
#include "platform/regex.h"
#include "platform/unicode.h"

namespace pellmoor::discovery {
namespace {

using platform::Regex;

// Escapes left over from JSON or JavaScript strings. A "\uXXXX" escape is
// blanked, not decoded: an "@" hidden that way is not an address anyone typed.
std::string undo_backslash_escapes(std::string text) {
  if (text.find('\\') == std::string::npos) return text;
  static const Regex control_escape(R"(\\[nrtfvb])");
  static const Regex unicode_escape(R"(\\u[0-9a-fA-F]{4})");
  static const Regex escaped_slash(R"(\\/)");
  static const Regex escaped_quote(R"(\\")");
  text = control_escape.replace_all(text, " ");
  text = unicode_escape.replace_all(text, " ");
  text = escaped_slash.replace_all(text, "/");
  return escaped_quote.replace_all(text, "\"");
}

// Links to the service's own pages ("tiktok.com/@name") would otherwise read
// as addresses at the handle; the "/" or "@" after the domain stays.
std::string blank_service_links(std::string_view text) {
  static const Regex service_link(
      "(https?://)?(www\\.)?" + platform::escape_regex(SERVICE_DOMAIN) + "(?=[/@])",
      platform::RegexOption::caseless);
  return service_link.replace_all(text, " ");
}

struct CandidateScan {
  bool found_any = false;
  std::optional<std::string> accepted;
};

// Walks the finder's matches in text order up to the first one not ignored.
template <typename Finder>
CandidateScan first_acceptable(std::string_view text, Finder find) {
  CandidateScan scan;
  for (auto span = find(text, 0); span; span = find(text, span->end)) {
    scan.found_any = true;
    const std::string_view candidate = text.substr(span->begin, span->end - span->begin);
    if (!is_ignored_address(candidate)) {
      scan.accepted = std::string(candidate);
      break;
    }
  }
  return scan;
}

}  // namespace

bool is_ignored_address(std::string_view candidate) {
  const std::string lower = platform::ascii_lowercase(candidate);
  return std::ranges::any_of(IGNORED_DOMAINS,
                             [&lower](std::string_view domain) { return lower.ends_with(domain); });
}

std::string clean_email_text(std::string_view text) {
  std::string cleaned = undo_backslash_escapes(platform::nfkc(platform::decode_html_references(text)));
  replace_at_words(cleaned);
  replace_dot_words(cleaned);
  tighten_at_signs(cleaned);
  tighten_full_stops(cleaned);
  return blank_service_links(cleaned);
}

std::optional<std::string> clean_and_extract_email(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string cleaned = clean_email_text(text);

  CandidateScan full = first_acceptable(cleaned, find_email);
  // A bare provider address is a fallback only for texts without any full one,
  // even when every full one was ignored.
  if (full.found_any) return std::move(full.accepted);
  return first_acceptable(cleaned, find_incomplete_provider_email).accepted;
}

}  // namespace pellmoor::discovery
