#pragma once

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

// The host is `domain` or one of its subdomains.
constexpr bool is_host_within(std::string_view host, std::string_view domain) noexcept {
  return host.ends_with(domain) &&
         (host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.');
}

}  // namespace pellmoor::platform
