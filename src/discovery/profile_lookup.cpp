#include "discovery/profile_lookup.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/bio_link.h"
#include "discovery/discovery_settings.h"
#include "discovery/email_extraction.h"
#include "discovery/page_patterns.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/regex.h"
#include "platform/unicode.h"

namespace pellmoor::discovery {
namespace {

using Json = nlohmann::ordered_json;
using platform::Regex;
using platform::RegexOption;

// Member names of the embedded data.
constexpr std::string_view DEFAULT_SCOPE = "__DEFAULT_SCOPE__";
constexpr std::string_view USER_DETAIL = "webapp.user-detail";
constexpr std::string_view STATUS_CODE = "statusCode";
constexpr std::string_view UNIQUE_ID = "uniqueId";
constexpr std::string_view PRIVATE_ACCOUNT = "privateAccount";
constexpr std::string_view SIGNATURE = "signature";
constexpr std::string_view BIO_LINK = "bioLink";
constexpr std::string_view BIO_LINK_URL = "link";

// The user detail's status code for a profile that needs a log-in.
constexpr double LOG_IN_STATUS_CODE = 209002;

std::string_view slice(std::string_view text, TextSpan span) noexcept {
  return text.substr(span.begin, span.end - span.begin);
}

// The code unit of a "\uXXXX" escape at `at`, or no value.
std::optional<unsigned> unicode_escape_at(std::string_view json, std::size_t at) noexcept {
  if (json.size() < 6 || at > json.size() - 6 || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (const char c : json.substr(at + 2, 4)) {
    const int digit = platform::hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) noexcept {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(unsigned unit) noexcept {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The JSON grammar allows a "\ud83d" escape without its other half, and a bio
// cut inside an emoji carries one, but the parser refuses the whole document.
// Such an escape becomes "\ufffd". No value when there is none to mend.
std::optional<std::string> mend_lone_surrogates(std::string_view json) {
  std::optional<std::string> mended;
  bool in_string = false;
  for (std::size_t at = 0; at < json.size(); ++at) {
    const char c = json[at];
    if (!in_string || c == '"') {
      in_string = c == '"' && !in_string;
      continue;
    }
    if (c != '\\') continue;
    const std::optional<unsigned> unit = unicode_escape_at(json, at);
    if (!unit) {
      ++at;  // the escaped character
      continue;
    }
    if (is_high_surrogate(*unit)) {
      if (const auto next = unicode_escape_at(json, at + 6); next && is_low_surrogate(*next)) {
        at += 11;
        continue;
      }
    } else if (!is_low_surrogate(*unit)) {
      at += 5;
      continue;
    }
    if (!mended) mended.emplace(json);
    mended->replace(at + 2, 4, "fffd");
    at += 5;
  }
  return mended;
}

// One JSON document, or no value when the text is not one. The parser and
// the value's destructor keep their own stacks, so nesting costs no recursion.
std::optional<Json> parse_json(std::string_view text) {
  const std::optional<std::string> mended = mend_lone_surrogates(text);
  const std::string_view source = mended ? std::string_view(*mended) : text;
  Json document = Json::parse(source.begin(), source.end(), nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  return std::optional<Json>(std::move(document));
}

// A bio string of the page decoded as the body of a JSON string, or as it
// stands when JSON cannot decode it.
std::string decode_bio_string(std::string_view body) {
  std::string quoted;
  quoted.reserve(body.size() + 2);
  quoted.append(1, '"').append(body).append(1, '"');
  if (std::optional<Json> text = parse_json(quoted); text && text->is_string())
    return std::move(text->get_ref<std::string&>());
  return std::string(body);
}

// A member that must be an object when present; an empty object when missing.
const Json& object_member(const Json& object, std::string_view name) {
  static const Json EMPTY_OBJECT = Json::object();
  const auto member = object.find(name);
  if (member == object.end()) return EMPTY_OBJECT;
  if (!member->is_object()) {
    throw platform::PageDataError("The page data's member " + platform::quoted_literal(std::string(name)) +
                                  " is " + member->type_name() + ", not an object");
  }
  return *member;
}

bool is_number_equal_to(const Json& value, double number) {
  return value.is_number() && value.get<double>() == number;
}

// A "uniqueId" is compared as text; a number as JSON writes it, since a
// handle of digits may come as one. No other kind of value is a handle.
bool is_profile_of(const Json& object, std::string_view folded_username) {
  const auto unique_id = object.find(UNIQUE_ID);
  if (unique_id == object.end()) return false;
  if (unique_id->is_string())
    return platform::case_fold(unique_id->get_ref<const std::string&>()) == folded_username;
  return unique_id->is_number() && unique_id->dump() == folded_username;
}

// Depth first from `default_scope` itself, the members and elements of each
// value last first, on a stack of our own so that nesting cannot exhaust the
// call stack.
const Json* find_profile_record(const Json& default_scope, std::string_view username) {
  const std::string folded_username = platform::case_fold(username);
  std::vector<const Json*> pending{&default_scope};
  while (!pending.empty()) {
    const Json& value = *pending.back();
    pending.pop_back();
    if (value.is_object() && is_profile_of(value, folded_username)) return &value;
    for (const Json& child : value) {
      if (child.is_structured()) pending.push_back(&child);
    }
  }
  return nullptr;
}

// A "signature" that holds nothing (null, false, zero, an empty array or
// object) is an empty bio; any other value that is not text is an error.
std::string_view bio_of(const Json& record) {
  const auto signature = record.find(SIGNATURE);
  if (signature == record.end()) return {};
  if (signature->is_string()) return signature->get_ref<const std::string&>();
  const bool holds_nothing = signature->is_null() || (signature->is_boolean() && !signature->get<bool>()) ||
                             is_number_equal_to(*signature, 0) ||
                             (signature->is_structured() && signature->empty());
  if (holds_nothing) return {};
  throw platform::PageDataError(std::string("The profile's signature is ") + signature->type_name() +
                                ", not text");
}

// The record's "bioLink" when it is one to follow, else a link in its bio.
std::string bio_link_of(const Json& record, std::string_view bio) {
  if (const auto link = record.find(BIO_LINK); link != record.end() && link->is_object()) {
    if (const auto url = link->find(BIO_LINK_URL); url != link->end() && url->is_string()) {
      if (std::optional<std::string> kept = kept_bio_link(url->get_ref<const std::string&>())) return *kept;
    }
  }
  return find_bio_link_in_text(bio).value_or(std::string());
}

// The reading that the embedded data decides, or no result to read on (a
// link in bio may still come with it).
ProfileReading read_embedded_data(std::string_view data, std::string_view username) {
  const std::optional<Json> document = parse_json(data);
  if (!document) return {std::string(ERROR_FETCHING), {}};
  if (!document->is_object()) {
    throw platform::PageDataError(std::string("The page data is ") + document->type_name() +
                                  ", not an object");
  }
  const Json& default_scope = object_member(*document, DEFAULT_SCOPE);
  const Json& user_detail = object_member(default_scope, USER_DETAIL);
  if (const auto status = user_detail.find(STATUS_CODE);
      status != user_detail.end() && is_number_equal_to(*status, LOG_IN_STATUS_CODE)) {
    return {std::string(NEED_LOG_IN), {}};
  }
  const Json* record = find_profile_record(default_scope, username);
  if (record == nullptr) return {};
  if (const auto private_account = record->find(PRIVATE_ACCOUNT);
      private_account != record->end() && private_account->is_boolean() && private_account->get<bool>()) {
    return {std::string(NEED_LOG_IN), {}};
  }
  const std::string_view bio = bio_of(*record);
  return {clean_and_extract_email(bio).value_or(std::string()), bio_link_of(*record, bio)};
}

bool has_firewall_marker(std::string_view page) noexcept {
  for (const std::string_view marker : FIREWALL_MARKERS) {
    if (page.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

bool is_username_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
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
  if (response.status != 200) return {std::string(ERROR_FETCHING), {}};
  const std::optional<std::string> username = username_in(response.url);
  if (!username) return {std::string(ERROR_FETCHING), {}};
  // A video page, another host or a different path: the profile page itself
  // is the one to read.
  const std::string profile_url = settings.profile_url_prefix + *username;
  if (comparable_url(response.url) != profile_url) {
    response = session.get(profile_url, headers, settings.request);
    if (response.status != 200) return {std::string(ERROR_FETCHING), {}};
  }
  return read_profile_page(response.text, *username);
}

// One attempt's reading, or no value when it returned "Error Fetching" or
// failed with any error at all.
std::optional<ProfileReading> attempt(std::string_view target_url, platform::HttpSession& session,
                                      const LookupSettings& settings) noexcept {
  try {
    ProfileReading reading = fetch_and_read_profile(target_url, session, settings);
    if (reading.result != ERROR_FETCHING) return reading;
  } catch (...) {
    // Neither shown nor logged: the retry and finally the result say enough.
  }
  return std::nullopt;
}

}  // namespace

bool is_address_result(std::string_view result) noexcept {
  return !result.empty() && result != NO_EMAIL_FOUND && result != NEED_LOG_IN && result != ERROR_FETCHING;
}

std::string _fetch_single_attempt(std::string_view target_url, platform::HttpSession& session,
                                  const LookupSettings& settings) {
  return fetch_and_read_profile(target_url, session, settings).result;
}

std::string extract_email_from_tiktok(std::string_view target_url, platform::HttpSession* session,
                                      const LookupSettings& settings) {
  return look_up_profile(target_url, session, settings).result;
}

ProfileReading look_up_profile(std::string_view target_url, platform::HttpSession* session,
                               const LookupSettings& settings) {
  try {
    std::optional<platform::HttpSession> own_session;
    if (session == nullptr) session = &own_session.emplace(settings.http);
    if (std::optional<ProfileReading> reading = attempt(target_url, *session, settings))
      return std::move(*reading);
    std::this_thread::sleep_for(settings.retry_wait);
    if (std::optional<ProfileReading> reading = attempt(target_url, *session, settings))
      return std::move(*reading);
  } catch (...) {
    // Only opening a session can get here; the lookup still has its answer.
  }
  return {std::string(ERROR_FETCHING), {}};
}

std::string classify_profile_page(std::string_view page, std::string_view username) {
  return read_profile_page(page, username).result;
}

ProfileReading read_profile_page(std::string_view page, std::string_view username) {
  if (const std::size_t bad = platform::find_invalid_utf8(page); bad != std::string_view::npos) {
    throw platform::DecodingError("The page is not valid UTF-8 at byte " + std::to_string(bad));
  }
  if (platform::code_point_length(page) < MIN_PROFILE_PAGE_LENGTH || has_firewall_marker(page))
    return {std::string(ERROR_FETCHING), {}};

  static const Regex log_in_marker(LOG_IN_MARKER_PATTERN, RegexOption::caseless);
  if (log_in_marker.find(page)) return {std::string(NEED_LOG_IN), {}};

  ProfileReading reading;
  if (const std::optional<CaptureMatch> element = find_embedded_data(page)) {
    reading = read_embedded_data(slice(page, element->capture), username);
    if (!reading.result.empty()) return reading;
  }
  // The profile's own bio yielded nothing: any account's bio on the page may.
  for (auto bio = find_signature(page); bio; bio = find_signature(page, bio->whole.end)) {
    if (std::optional<std::string> address =
            clean_and_extract_email(decode_bio_string(slice(page, bio->capture)))) {
      reading.result = std::move(*address);
      return reading;
    }
  }
  static const Regex meta_description(META_DESCRIPTION_PATTERN, RegexOption::caseless);
  if (const auto meta = meta_description.find(page)) {
    if (std::optional<std::string> address = clean_and_extract_email(meta->str(1))) {
      reading.result = std::move(*address);
      return reading;
    }
  }
  reading.result = clean_and_extract_email(page).value_or(std::string(NO_EMAIL_FOUND));
  return reading;
}

}  // namespace pellmoor::discovery
