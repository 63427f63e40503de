#include "discovery/email_extraction.h"

#include <algorithm>

#include "discovery/discovery_settings.h"
#include "discovery/email_patterns.h"
#include "platform/address_length.h"
#include "platform/ascii.h"
#include "platform/html_references.h"
#include "platform/unicode.h"

namespace pellmoor::discovery {
namespace {

// A text that stays the caller's until a step changes it.
class CleanedText {
 public:
  explicit CleanedText(std::string_view text) : input_(text) {}
  std::string_view view() const noexcept { return is_owned_ ? std::string_view(owned_) : input_; }
  void update(std::optional<std::string> changed) {
    if (!changed) return;
    owned_ = std::move(*changed);
    is_owned_ = true;
  }
  std::string take() { return is_owned_ ? std::move(owned_) : std::string(input_); }
  // The text when a step has made it ours, for the next one to change in place.
  std::string* owned() noexcept { return is_owned_ ? &owned_ : nullptr; }

 private:
  std::string_view input_;
  std::string owned_;
  bool is_owned_ = false;
};

// Links to the service's own pages ("tiktok.com/@name") would otherwise read
// as addresses at the handle; the "/" or "@" after the domain stays.
void blank_service_links(CleanedText& cleaned) {
  static const SiteLinks service_links(SERVICE_DOMAIN);
  if (std::string* owned = cleaned.owned()) {
    service_links.blank_in_place(*owned);
  } else {
    cleaned.update(service_links.blanked(cleaned.view()));
  }
}

// Every step, each skipped where it would change nothing: references, NFKC,
// then escapes and disguises in one pass, then the service's links.
CleanedText clean(std::string_view text) {
  CleanedText cleaned(text);
  cleaned.update(platform::decode_html_references_if_changed(text));
  cleaned.update(platform::nfkc_if_changed(cleaned.view()));
  cleaned.update(undo_escapes_and_disguises(cleaned.view()));
  blank_service_links(cleaned);
  return cleaned;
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
    if (detail::is_acceptable_address(candidate)) {
      scan.accepted = std::string(candidate);
      break;
    }
  }
  return scan;
}

bool is_ignored_address(std::string_view candidate) {
  const std::string lower = platform::ascii_lowercase(candidate);
  return std::ranges::any_of(IGNORED_DOMAINS,
                             [&lower](std::string_view domain) { return lower.ends_with(domain); });
}

bool is_file_name(std::string_view candidate) {
  const std::string last_label = platform::ascii_lowercase(candidate.substr(candidate.rfind('.') + 1));
  return std::ranges::find(FILE_EXTENSION_LABELS, last_label) != FILE_EXTENSION_LABELS.end();
}

}  // namespace

bool detail::is_acceptable_address(std::string_view candidate) {
  return platform::code_point_length(candidate) <= platform::MAX_ADDRESS_LENGTH &&
         !is_ignored_address(candidate) && !is_file_name(candidate);
}

std::string detail::clean_email_text(std::string_view text) {
  return clean(text).take();
}

std::optional<std::string> clean_and_extract_email(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const CleanedText cleaned = clean(text);

  CandidateScan full = first_acceptable(cleaned.view(), find_email);
  // A bare provider address is a fallback only for texts without any full one,
  // even when every full one was ignored.
  if (full.found_any) return std::move(full.accepted);
  return first_acceptable(cleaned.view(), find_incomplete_provider_email).accepted;
}

}  // namespace pellmoor::discovery
