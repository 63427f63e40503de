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

}  // namespace pellmoor::platform
