#include "discovery/bio_link_rules.h"

#include <algorithm>

#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "platform/url.h"

namespace pellmoor::discovery {
namespace {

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

}  // namespace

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

}  // namespace pellmoor::discovery
