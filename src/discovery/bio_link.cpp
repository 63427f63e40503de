#include "discovery/bio_link.h"

#include "discovery/discovery_settings.h"
#include "discovery/email_extraction.h"
#include "discovery/email_patterns.h"
#include "discovery/profile_lookup.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/html_references.h"
#include "platform/regex.h"
#include "platform/system.h"
#include "platform/unicode.h"
#include "platform/url.h"

namespace pellmoor::discovery {
namespace {

// Longer "mailto:" targets are no address; the bound keeps the scan linear.
constexpr std::size_t MAX_MAILTO_TARGET_LENGTH = 512;
// Path characters shown in the log before the ellipsis.
constexpr std::size_t PREVIEW_PATH_LENGTH = 24;

bool is_ascii_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_service_host(std::string_view host) noexcept {
  if (host.ends_with('.')) host.remove_suffix(1);
  return host == SERVICE_DOMAIN || (host.size() > SERVICE_DOMAIN.size() && host.ends_with(SERVICE_DOMAIN) &&
                                    host[host.size() - SERVICE_DOMAIN.size() - 1] == '.');
}

// "https?://" or a link-page host with a path; URL characters only, so an
// emoji or a closing quote right after a link is not part of it.
const platform::Regex& bio_text_link_pattern() {
  static const platform::Regex pattern = [] {
    std::string hosts;
    for (const std::string_view host : LINK_PAGE_HOSTS) {
      if (!hosts.empty()) hosts += '|';
      hosts += platform::escape_regex(host);
    }
    const std::string url_characters = R"([A-Za-z0-9\-._~:/?#\[\]@!$&()*+,;=%])";
    return platform::Regex("(?<![A-Za-z0-9.@-])(?:https?://" + url_characters + "+|(?:www\\.)?(?:" + hosts +
                               ")/" + url_characters + "+)",
                           platform::RegexOption::caseless);
  }();
  return pattern;
}

// Sentence punctuation after a link belongs to the sentence.
std::string_view without_trailing_punctuation(std::string_view link) noexcept {
  while (!link.empty() && std::string_view(".,;:!?)]}*").find(link.back()) != std::string_view::npos)
    link.remove_suffix(1);
  return link;
}

std::string percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = i + 2 < text.size() ? platform::hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? platform::hex_digit_value(text[i + 2]) : -1;
    if (text[i] == '%' && high >= 0 && low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The address a "mailto:" target names, or no value. The target is read as
// an attribute value or a JSON string would end it, character references
// decoded as in an attribute.
std::optional<std::string> mailto_address(std::string_view raw_target) {
  std::string target = platform::decode_html_references(raw_target);
  target.resize(std::min(target.size(), target.find_first_of("\"'<>\\ \t\r\n\f")));
  target = percent_decoded(target);
  target.resize(std::min(target.size(), target.find('?')));
  const std::optional<TextSpan> address = find_email(target);
  if (!address || address->begin != 0 || address->end != target.size() ||
      !detail::is_acceptable_address(target))
    return std::nullopt;
  return target;
}

std::optional<std::string> find_mailto_address(std::string_view page) {
  constexpr std::string_view SCHEME = "mailto:";
  for (std::size_t at = page.find(':'); at != std::string_view::npos; at = page.find(':', at + 1)) {
    if (at + 1 < SCHEME.size() ||
        !platform::matches_ignoring_ascii_case(page, at + 1 - SCHEME.size(), SCHEME))
      continue;
    std::size_t end = at + 1;
    while (end < page.size() && end - at <= MAX_MAILTO_TARGET_LENGTH && !is_ascii_space(page[end]) &&
           std::string_view("\"'<>\\").find(page[end]) == std::string_view::npos)
      ++end;
    if (std::optional<std::string> address = mailto_address(page.substr(at + 1, end - at - 1)))
      return address;
  }
  return std::nullopt;
}

// Link pages are HTML or the JSON they load; an image or a download is not one.
bool is_page_content_type(std::string_view content_type) {
  const std::string type =
      platform::ascii_lowercase(platform::trim_white_space(content_type.substr(0, content_type.find(';'))));
  return type.empty() || type.starts_with("text/") || type.find("html") != std::string::npos ||
         type.find("json") != std::string::npos || type.find("xml") != std::string::npos;
}

}  // namespace

bool bio_links_limited_to_public_addresses() {
  return platform::environment_variable(std::string(ALLOW_PRIVATE_BIO_LINKS_VARIABLE)) != "1";
}

std::optional<std::string> detail::kept_bio_link(std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  const std::size_t scheme_end = trimmed.find("://");
  const bool has_scheme = scheme_end != std::string_view::npos && trimmed.find('/') > scheme_end;
  std::string link = has_scheme ? std::string(trimmed) : "https://" + std::string(trimmed);
  if (platform::code_point_length(link) > MAX_BIO_LINK_LENGTH) return std::nullopt;
  const std::optional<platform::HttpUrl> url = platform::parse_http_url(link);
  if (!url || is_service_host(url->host)) return std::nullopt;
  return link;
}

std::optional<std::string> detail::find_bio_link_in_text(std::string_view bio) {
  try {
    for (const platform::RegexMatch& match : bio_text_link_pattern().find_all(bio)) {
      if (std::optional<std::string> kept = detail::kept_bio_link(without_trailing_punctuation(match.str())))
        return kept;
    }
    return std::nullopt;
  } catch (const platform::PatternError&) {
    // A bio the matcher gives up on offers no link; the profile's result stands.
    return std::nullopt;
  }
}

std::optional<std::string> detail::find_link_page_address(std::string_view page) {
  if (std::optional<std::string> address = find_mailto_address(page)) return address;
  return clean_and_extract_email(page);
}

detail::BioLinkPage detail::read_bio_link_page(const std::string& link, platform::HttpSession& session,
                                               const BioLinkSettings& settings) {
  try {
    platform::HttpHeaders headers;
    for (const auto& [name, value] : PROFILE_REQUEST_HEADERS) headers.emplace_back(name, value);
    const platform::HttpResponse response = session.get(link, headers, settings.request);
    if (response.status < 200 || response.status > 299)
      return {std::nullopt, "the page answered with status " + std::to_string(response.status)};
    if (!is_page_content_type(response.content_type))
      return {std::nullopt, "not a web page (" + response.content_type + ")"};
    return {detail::find_link_page_address(response.text), {}};
  } catch (const std::exception& error) {
    return {std::nullopt, error.what()};
  } catch (...) {
    return {std::nullopt, "unknown error"};
  }
}

std::string detail::bio_link_preview(std::string_view link) {
  const std::optional<platform::HttpUrl> url = platform::parse_http_url(link);
  if (!url) return std::string(platform::code_point_prefix(link, PREVIEW_PATH_LENGTH));
  std::string_view path = url->path;
  if (path == "/") path = {};
  const std::string_view shown = platform::code_point_prefix(path, PREVIEW_PATH_LENGTH);
  return url->host + std::string(shown) + (shown.size() < path.size() ? "\u2026" : "");
}

std::string profile_email_source(const Outcome& outcome) {
  return outcome.kind == OutcomeKind::address ? std::string(EMAIL_SOURCE_BIO) : std::string();
}

CreatorResult follow_bio_link(Outcome outcome, std::string bio_link, platform::HttpSession& session,
                              const BioLinkSettings& settings, const std::function<void(std::string)>& note) {
  if (outcome.kind != OutcomeKind::no_address || bio_link.empty()) {
    std::string source = profile_email_source(outcome);
    return {std::move(outcome), std::move(source), std::move(bio_link)};
  }
  // The link, a content type or a server's message may carry terminal escapes.
  note("    checking link in bio: " + platform::strip_control_characters(detail::bio_link_preview(bio_link)));
  detail::BioLinkPage page = detail::read_bio_link_page(bio_link, session, settings);
  if (!page.failure.empty())
    note("    link in bio not read: " + platform::strip_control_characters(page.failure));
  if (!page.address) return {std::move(outcome), {}, std::move(bio_link)};
  return {address_outcome(std::move(*page.address)), std::string(EMAIL_SOURCE_BIO_LINK), std::move(bio_link)};
}

}  // namespace pellmoor::discovery
