#include "discovery/bio_link.h"

#include "discovery/discovery_settings.h"
#include "discovery/link_page.h"
#include "discovery/profile_lookup.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/regex.h"
#include "platform/system.h"
#include "platform/unicode.h"
#include "platform/url.h"

namespace pellmoor::discovery {
namespace {

// Path characters shown in the log before the ellipsis.
constexpr std::size_t PREVIEW_PATH_LENGTH = 24;

bool is_service_host(std::string_view host) noexcept {
  if (host.ends_with('.')) host.remove_suffix(1);
  return platform::is_host_within(host, SERVICE_DOMAIN);
}

// The outside link that the service's own wrapper ("/link/v2?...&target=URL",
// as its pages render a bio link) leads to, percent-decoded.
std::optional<std::string> wrapped_link_target(std::string_view path_and_query) {
  const std::size_t query_start = path_and_query.find('?');
  if (query_start == std::string_view::npos) return std::nullopt;
  const std::string_view path = path_and_query.substr(0, query_start);
  if (path != "/link" && !path.starts_with("/link/")) return std::nullopt;
  std::string_view query = path_and_query.substr(query_start + 1);
  while (!query.empty()) {
    std::string_view parameter = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), parameter.size() + 1));
    // A wrapper copied out of a page's markup keeps its "&amp;".
    if (parameter.starts_with("amp;")) parameter.remove_prefix(4);
    if (parameter.starts_with("target=")) return platform::percent_decoded(parameter.substr(7));
  }
  return std::nullopt;
}

// kept_bio_link's rules, with the service's wrapper opened `unwrap` times at most.
std::optional<std::string> kept_link(std::string_view text, int unwrap) {
  const std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  const std::size_t scheme_end = trimmed.find("://");
  const bool has_scheme = scheme_end != std::string_view::npos && trimmed.find('/') > scheme_end;
  std::string link = has_scheme ? std::string(trimmed) : "https://" + std::string(trimmed);
  if (platform::code_point_length(link) > MAX_BIO_LINK_LENGTH) return std::nullopt;
  const std::optional<platform::HttpUrl> url = platform::parse_http_url(link);
  if (!url) return std::nullopt;
  if (!is_service_host(url->host)) return link;
  if (unwrap == 0) return std::nullopt;
  const std::optional<std::string> target = wrapped_link_target(url->path);
  return target ? kept_link(*target, unwrap - 1) : std::nullopt;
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

// Link pages are HTML or the JSON they load; an image or a download is not one.
bool is_page_content_type(std::string_view content_type) {
  const std::string type =
      platform::ascii_lowercase(platform::trim_white_space(content_type.substr(0, content_type.find(';'))));
  return type.empty() || type.starts_with("text/") || type.find("html") != std::string::npos ||
         type.find("json") != std::string::npos || type.find("xml") != std::string::npos;
}

detail::BioLinkPage unread(std::string why) {
  detail::BioLinkPage page;
  page.failure = std::move(why);
  return page;
}

}  // namespace

bool bio_links_limited_to_public_addresses() {
  return platform::environment_variable(std::string(ALLOW_PRIVATE_BIO_LINKS_VARIABLE)) != "1";
}

std::optional<std::string> detail::kept_bio_link(std::string_view text) {
  return kept_link(text, 1);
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

detail::BioLinkPage detail::read_bio_link_page(const std::string& link, platform::HttpSession& session,
                                               const BioLinkSettings& settings, LinkPageRole role) {
  try {
    platform::HttpHeaders headers;
    for (const auto& [name, value] : PROFILE_REQUEST_HEADERS) headers.emplace_back(name, value);
    const platform::HttpResponse response = session.get(link, headers, settings.request);
    if (response.status < 200 || response.status > 299)
      return unread("the page answered with status " + std::to_string(response.status));
    if (!is_page_content_type(response.content_type))
      return unread("not a web page (" + response.content_type + ")");
    BioLinkPage page;
    page.address = detail::find_link_page_address(response.text);
    if (page.address) return page;
    page.contact_form = detail::has_contact_form(response.text);
    if (role == LinkPageRole::link_in_bio)
      page.contact_link = detail::find_contact_link(response.text, response.url);
    return page;
  } catch (const std::exception& error) {
    return unread(error.what());
  } catch (...) {
    return unread("unknown error");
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
  const auto read = [&](const std::string& link, std::string_view what, detail::LinkPageRole role) {
    note("    checking " + std::string(what) + ": " +
         platform::strip_control_characters(detail::bio_link_preview(link)));
    detail::BioLinkPage page = detail::read_bio_link_page(link, session, settings, role);
    if (!page.failure.empty())
      note("    " + std::string(what) + " not read: " + platform::strip_control_characters(page.failure));
    return page;
  };
  const detail::BioLinkPage page = read(bio_link, "link in bio", detail::LinkPageRole::link_in_bio);
  if (page.address)
    return {address_outcome(*page.address), std::string(EMAIL_SOURCE_BIO_LINK), std::move(bio_link)};
  bool contact_form = page.contact_form;
  if (page.contact_link) {
    const detail::BioLinkPage contact =
        read(*page.contact_link, "contact page", detail::LinkPageRole::contact_page);
    if (contact.address)
      return {address_outcome(*contact.address), std::string(EMAIL_SOURCE_CONTACT_PAGE), std::move(bio_link)};
    contact_form = contact_form || contact.contact_form;
  }
  if (contact_form) {
    note("    link in bio has a contact form, no address");
    outcome.reason = std::string(REASON_CONTACT_FORM_ONLY);
  }
  return {std::move(outcome), {}, std::move(bio_link)};
}

}  // namespace pellmoor::discovery
