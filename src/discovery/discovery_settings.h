#pragma once

#include <array>
#include <string_view>

#include "app_version/app_version.h"

namespace pellmoor::discovery {

// The host of a URL prefix such as "https://www.example.org/@" without its
// "www." label.
constexpr std::string_view registered_domain_of(std::string_view url_prefix) {
  const std::size_t scheme_end = url_prefix.find("://");
  std::string_view host =
      scheme_end == std::string_view::npos ? url_prefix : url_prefix.substr(scheme_end + 3);
  host = host.substr(0, host.find('/'));
  if (host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

constexpr bool is_lower_case_domain(std::string_view domain) {
  if (domain.empty() || domain.find('.') == std::string_view::npos) return false;
  for (const char c : domain) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

// The service's registered domain, taken from the one profile URL setting so
// that the two never disagree.
inline constexpr std::string_view SERVICE_DOMAIN = registered_domain_of(app_version::PROFILE_URL_PREFIX);
static_assert(is_lower_case_domain(SERVICE_DOMAIN), "PROFILE_URL_PREFIX must name a lower-case host");

// Addresses that are never a creator's contact: a lower-cased address that
// ends with any of these is skipped.
inline constexpr std::array<std::string_view, 7> IGNORED_DOMAINS{
    SERVICE_DOMAIN,     // the service itself
    "bytedance.com",    // its parent company
    "byteoversea.com",  // the parent company's second domain
    "sentry.io",        // error monitoring, named in page scripts
    "w3.org",           // web standards, named in markup
    "schema.org",       // structured-data vocabulary in markup
    "example.com",      // documentation examples
};

}  // namespace pellmoor::discovery
