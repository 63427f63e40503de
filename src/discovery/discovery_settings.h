#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "discovery/profile_url.h"
#include "platform/url.h"

namespace pellmoor::discovery {

// The registered domain of a URL prefix's host, such as "example.org" for
// "https://www.example.org/@".
constexpr std::string_view registered_domain_of_url(std::string_view url_prefix) {
  const std::size_t scheme_end = url_prefix.find("://");
  std::string_view host =
      scheme_end == std::string_view::npos ? url_prefix : url_prefix.substr(scheme_end + 3);
  return platform::registered_domain(host.substr(0, host.find('/')));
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
inline constexpr std::string_view SERVICE_DOMAIN = registered_domain_of_url(PROFILE_URL_PREFIX);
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

// Last labels that name a file, never a top-level domain: "logo@2x.png" is an
// image's name. An extension that is also a top-level domain (zip, mov, app,
// page, ...) is no proof of a file and stays out.
inline constexpr std::array<std::string_view, 22> FILE_EXTENSION_LABELS{
    "png",  "jpg", "jpeg", "gif", "webp", "svg",  "avif",  "bmp", "ico", "tif", "tiff",
    "heic", "css", "js",   "mjs", "map",  "woff", "woff2", "ttf", "otf", "mp4", "webm",
};

// Every profile page fetch goes out as a phone's browser, which the service
// serves the full public page without a log-in.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> PROFILE_REQUEST_HEADERS{{
    {"User-Agent",
     "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.4.1 Mobile/15E148 Safari/604.1"},
    {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
    {"Accept-Language", "en-US,en;q=0.9"},
}};

// Link-in-bio services: a bio that names one of these hosts with a path,
// scheme or not, has its link written out.
inline constexpr std::array<std::string_view, 10> LINK_PAGE_HOSTS{
    "linktr.ee", "beacons.ai", "stan.store",   "bio.link",    "solo.to",
    "lnk.bio",   "komi.io",    "campsite.bio", "snipfeed.co", "hoo.be",
};

// Words of a link that leads to a creator's contact page, matched as whole
// words in any letter case in its path or its text; a phrase's words may be
// joined by any non-word characters ("work-with-me").
inline constexpr std::array<std::string_view, 8> CONTACT_WORDS{
    "contact", "work with me", "business", "collabs", "press", "about", "kontakt", "contacto",
};

// Set to "1", it lets links in bio reach loopback and private addresses:
// meant for testing against a local site only.
inline constexpr std::string_view ALLOW_PRIVATE_BIO_LINKS_VARIABLE = "PELLMOOR_ALLOW_PRIVATE_BIO_LINKS";

// A real profile page is far longer; anything shorter is an error or
// challenge page. Counted in code points.
inline constexpr std::size_t MIN_PROFILE_PAGE_LENGTH = 2500;

// Texts that only the service's firewall challenge pages carry.
inline constexpr std::array<std::string_view, 2> FIREWALL_MARKERS{"SlardarWAF", "_wafchallengeid"};

}  // namespace pellmoor::discovery
