#include "discovery/profile_lookup.h"

#include <optional>
#include <utility>

#include "discovery/discovery_settings.h"
#include "discovery/email_extraction.h"
#include "discovery/embedded_data.h"
#include "discovery/page_patterns.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/json_string.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "platform/url.h"

namespace pellmoor::discovery {
namespace {

using platform::Regex;
using platform::RegexOption;

std::string_view slice(std::string_view text, TextSpan span) noexcept {
  return text.substr(span.begin, span.end - span.begin);
}

// A bio string of the page decoded as the body of a JSON string, or as it
// stands when JSON cannot decode it.
std::string decode_bio_string(std::string_view body) {
  return platform::decode_json_string_body(body).value_or(std::string(body));
}

// Fewer than `length` code points; a code point takes at most four bytes, so
// a long page needs no count.
bool is_shorter_than(std::string_view page, std::size_t length) noexcept {
  return page.size() < 4 * length && platform::code_point_length(page) < length;
}

bool has_firewall_marker(std::string_view page) noexcept {
  for (const std::string_view marker : FIREWALL_MARKERS) {
    if (page.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

bool is_username_char(char c) noexcept {
  return platform::is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-';
}

// The handle after the first "@" that is followed by a handle character.
std::optional<std::string> username_in(std::string_view url) {
  for (std::size_t at = url.find('@'); at != std::string_view::npos; at = url.find('@', at + 1)) {
    std::size_t end = at + 1;
    while (end < url.size() && is_username_char(url[end])) ++end;
    if (end > at + 1) return std::string(url.substr(at + 1, end - at - 1));
  }
  return std::nullopt;
}

// The URL compared with the profile URL: without its query, its fragment
// (which the client reports but never sends) and any "/" at the end.
// Otherwise compared exactly as the client reports it.
std::string_view comparable_url(std::string_view url) noexcept {
  url = url.substr(0, url.find_first_of("?#"));
  while (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

// How a run's log names the service's security check among the signs that it limits requests.
constexpr std::string_view SECURITY_CHECK_SIGN = "security check";

ProfileReading fetch_error(std::string reason, std::string refusal = {}) {
  return {outcome_of(OutcomeKind::error_fetching, std::move(reason)), {}, std::move(refusal)};
}

// Longer paths and messages are cut in a reason, which only has to hint at them.
constexpr std::size_t REASON_PART_LENGTH = 100;

// Text from outside (a URL, the HTTP library's message) as a reason may hold it.
std::string reason_part(std::string_view text) {
  return platform::strip_control_characters(platform::code_point_prefix(text, REASON_PART_LENGTH));
}

// The final URL's path without its query, as a reason shows it.
std::string path_of(std::string_view url) {
  const std::optional<platform::HttpUrl> parsed = platform::parse_http_url(url);
  if (!parsed) return {};
  const std::string_view path = std::string_view(parsed->path).substr(0, parsed->path.find('?'));
  return reason_part(path);
}

// How the service turns a visitor away when it limits requests: the sign
// that `response` shows, or empty when it shows none.
std::string refusal_sign(const platform::HttpResponse& response) {
  if (response.status == 429 || response.status == 403) return "HTTP " + std::to_string(response.status);
  if (path_of(response.url).starts_with("/login")) return "redirect to /login";
  return {};
}

ProfileReading refused_status(const platform::HttpResponse& response) {
  return fetch_error("HTTP " + std::to_string(response.status), refusal_sign(response));
}

// The reason a failed attempt gives for an error it threw.
std::string reason_of(const std::exception& error) {
  using platform::TransportFailure;
  if (const auto* transport = dynamic_cast<const platform::TransportError*>(&error)) {
    switch (transport->failure()) {
      case TransportFailure::timed_out: return "time-out";
      case TransportFailure::name_not_resolved: return "name not resolved";
      case TransportFailure::tls: return "TLS failure";
      case TransportFailure::refused: return "connection refused";
      case TransportFailure::too_many_redirects: return "too many redirects";
      case TransportFailure::too_large: return "page too large";
      case TransportFailure::other: return reason_part(transport->what());
    }
  }
  if (dynamic_cast<const platform::PageDataError*>(&error) != nullptr)
    return "embedded data of an unexpected shape";
  if (dynamic_cast<const platform::DecodingError*>(&error) != nullptr) return "page not valid UTF-8";
  return "unexpected error";
}

platform::HttpHeaders profile_request_headers() {
  platform::HttpHeaders headers;
  for (const auto& [name, value] : PROFILE_REQUEST_HEADERS) headers.emplace_back(name, value);
  return headers;
}

// One attempt: the profile page that the link leads to, read.
ProfileReading fetch_and_read_profile(std::string_view target_url, platform::HttpSession& session,
                                      const LookupSettings& settings) {
  const platform::HttpHeaders headers = profile_request_headers();
  platform::HttpResponse response = session.get(std::string(target_url), headers, settings.request);
  if (response.status != 200) return refused_status(response);
  const std::optional<std::string> username = username_in(response.url);
  if (!username) {
    return fetch_error("no username in the final URL (" + path_of(response.url) + ")",
                       refusal_sign(response));
  }
  // A video page, another host or a different path: the profile page itself
  // is the one to read.
  const std::string profile_url = settings.profile_url_prefix + *username;
  if (comparable_url(response.url) != profile_url) {
    response = session.get(profile_url, headers, settings.request);
    if (response.status != 200) return refused_status(response);
  }
  ProfileReading reading = detail::read_profile_page(response.text, *username);
  if (reading.outcome.kind == OutcomeKind::error_fetching && reading.refusal.empty()) {
    reading.refusal = refusal_sign(response);
  }
  return reading;
}

// One attempt's reading; an error it threw becomes "Error Fetching" with a
// reason, except a missing HTTP library, which no row survives.
ProfileReading attempt(std::string_view target_url, platform::HttpSession& session,
                       const LookupSettings& settings) {
  try {
    return fetch_and_read_profile(target_url, session, settings);
  } catch (const platform::HttpLibraryError&) {
    throw;
  } catch (const std::exception& error) {
    return fetch_error(reason_of(error));
  } catch (...) {
    return fetch_error("unexpected error");
  }
}

}  // namespace

Outcome _fetch_single_attempt(std::string_view target_url, platform::HttpSession& session,
                              const LookupSettings& settings) {
  return fetch_and_read_profile(target_url, session, settings).outcome;
}

Outcome extract_email_from_tiktok(std::string_view target_url, platform::HttpSession* session,
                                  const LookupSettings& settings) {
  return look_up_profile(target_url, session, settings).outcome;
}

ProfileReading look_up_profile(std::string_view target_url, platform::HttpSession* session,
                               const LookupSettings& settings) {
  std::optional<platform::HttpSession> own_session;
  if (session == nullptr) session = &own_session.emplace(settings.http);
  ProfileReading first = attempt(target_url, *session, settings);
  if (first.outcome.kind != OutcomeKind::error_fetching) return first;
  settings.wait(settings.retry_wait);
  ProfileReading second = attempt(target_url, *session, settings);
  // Turned away once is chance; turned away twice is the service limiting requests.
  if (first.refusal.empty()) second.refusal.clear();
  return second;
}

ProfileReading detail::read_profile_page(std::string_view page, std::string_view username) {
  if (const std::size_t bad = platform::find_invalid_utf8(page); bad != std::string_view::npos) {
    throw platform::DecodingError("The page is not valid UTF-8 at byte " + std::to_string(bad));
  }
  if (is_shorter_than(page, MIN_PROFILE_PAGE_LENGTH)) return fetch_error("page too short");
  if (has_firewall_marker(page)) return fetch_error("firewall challenge page", "firewall challenge page");

  static const Regex log_in_marker(LOG_IN_MARKER_PATTERN, RegexOption::caseless);
  if (log_in_marker.find(page)) return {outcome_of(OutcomeKind::need_log_in, "log-in marker"), {}, {}};

  ProfileReading reading;
  std::string no_address_reason = "no profile data on the page";
  // Only a page that showed the creator can say that they have no address.
  bool shows_profile = false;
  std::string status_code;
  if (const std::optional<CaptureMatch> element = find_embedded_data(page)) {
    EmbeddedReading embedded = read_embedded_data(slice(page, element->capture), username);
    if (embedded.outcome) return {std::move(*embedded.outcome), std::move(embedded.bio_link), {}};
    reading.bio_link = std::move(embedded.bio_link);
    no_address_reason = std::move(embedded.reason);
    shows_profile = embedded.has_record;
    status_code = std::move(embedded.status_code);
  }
  // The profile's own bio yielded nothing: any account's bio on the page may.
  for (auto bio = find_signature(page); bio; bio = find_signature(page, bio->whole.end)) {
    shows_profile = true;
    if (std::optional<std::string> address =
            clean_and_extract_email(decode_bio_string(slice(page, bio->capture)))) {
      reading.outcome = address_outcome(std::move(*address));
      return reading;
    }
  }
  static const Regex meta_description(META_DESCRIPTION_PATTERN, RegexOption::caseless);
  if (const auto meta = meta_description.find(page)) {
    shows_profile = true;
    if (std::optional<std::string> address = clean_and_extract_email(meta->str(1))) {
      reading.outcome = address_outcome(std::move(*address));
      return reading;
    }
  }
  if (std::optional<std::string> address = clean_and_extract_email(page)) {
    reading.outcome = address_outcome(std::move(*address));
  } else if (shows_profile) {
    reading.outcome = outcome_of(OutcomeKind::no_address, std::move(no_address_reason));
  } else if (is_security_check_page(page)) {
    return fetch_error("the service showed a security check", std::string(SECURITY_CHECK_SIGN));
  } else {
    return fetch_error("the page did not show the profile" +
                       (status_code.empty() ? "" : " (status code " + status_code + ")"));
  }
  return reading;
}

Outcome detail::classify_profile_page(std::string_view page, std::string_view username) {
  return detail::read_profile_page(page, username).outcome;
}

}  // namespace pellmoor::discovery
