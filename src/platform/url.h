#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::platform {

// An absolute http or https URL, split as libcurl's parser reads it.
struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 address in brackets
  std::string path;    // from the first "/", query included, fragment left out
};

// No value for anything that is not an absolute http or https URL with a
// host, and for URLs that carry a user name or password, which a link to a
// public page never needs.
std::optional<HttpUrl> parse_http_url(std::string_view text);

// "%XX" sequences decoded to their bytes; any other "%" stays as it is.
std::string percent_decoded(std::string_view text);

// A link of a page (absolute, or relative to the page's URL `base`) as an
// absolute URL without its fragment; no value when the result is not one
// that parse_http_url accepts.
std::optional<std::string> resolve_http_url(std::string_view base, std::string_view reference);

// A host written as an IPv4 address or, in brackets, an IPv6 one.
constexpr bool is_ip_address(std::string_view host) noexcept {
  return host.starts_with('[') ||
         std::ranges::all_of(host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// A host's registered domain without a public-suffix list: its last two
// labels, or three under a country's generic second level ("co.uk",
// "com.br"); an address or a single label as it stands. A final "." goes.
constexpr std::string_view registered_domain(std::string_view host) noexcept {
  constexpr std::size_t NONE = std::string_view::npos;
  if (host.ends_with('.')) host.remove_suffix(1);
  if (is_ip_address(host)) return host;
  const std::size_t last_dot = host.rfind('.');
  if (last_dot == NONE || last_dot == 0) return host;
  const std::size_t second_dot = host.rfind('.', last_dot - 1);
  const std::string_view second_level = host.substr(second_dot == NONE ? 0 : second_dot + 1,
                                                    last_dot - (second_dot == NONE ? 0 : second_dot + 1));
  constexpr std::array<std::string_view, 7> GENERIC_SECOND_LEVELS{"co", "com", "org", "net",
                                                                  "ac", "gov", "edu"};
  const bool country_generic =
      host.size() - last_dot - 1 == 2 &&
      std::ranges::find(GENERIC_SECOND_LEVELS, second_level) != GENERIC_SECOND_LEVELS.end();
  if (second_dot == NONE || (country_generic && second_dot == 0)) return host;
  if (!country_generic) return host.substr(second_dot + 1);
  const std::size_t third_dot = host.rfind('.', second_dot - 1);
  return third_dot == NONE ? host : host.substr(third_dot + 1);
}

// The host is `domain` or one of its subdomains.
constexpr bool is_host_within(std::string_view host, std::string_view domain) noexcept {
  return host.ends_with(domain) &&
         (host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.');
}

}  // namespace pellmoor::platform
