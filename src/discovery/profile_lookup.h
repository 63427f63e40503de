#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "discovery/discovery_settings.h"
#include "platform/http_session.h"
#include "platform/lookup_result.h"

namespace pellmoor::discovery {

// A lookup result is an address or one of these.
using platform::ERROR_FETCHING;
using platform::NEED_LOG_IN;
using platform::NO_EMAIL_FOUND;

// True when a lookup result is an address rather than one of the texts above.
bool is_address_result(std::string_view result) noexcept;

// A profile page's lookup result, and the creator's link in bio when the page
// has one to follow: the profile record's "bioLink", else a link in its bio
// text (see kept_bio_link). No link comes with "Need Log In" or an error.
struct ProfileReading {
  std::string result;
  std::string bio_link;

  bool operator==(const ProfileReading&) const = default;
};

// What a lookup reads and how long it waits. The program keeps the defaults;
// tests point the prefix at the local test site and shorten the waits.
struct LookupSettings {
  std::string profile_url_prefix{PROFILE_URL_PREFIX};
  std::chrono::milliseconds retry_wait{2000};
  platform::RequestOptions request{.connect_timeout = std::chrono::seconds(15),
                                   .read_timeout = std::chrono::seconds(15)};
  // Only for a session that the lookup opens itself.
  platform::HttpSettings http{};
};

// One attempt: fetches the link with a phone browser's headers, then the
// canonical profile URL unless the link already ended there, and classifies
// that page. Returns a lookup result ("Error Fetching" for a refused status,
// a final URL without a username, or a page that is no profile page); throws
// TransportError when a fetch fails and PageDataError for embedded data of an
// unexpected shape.
std::string _fetch_single_attempt(std::string_view target_url, platform::HttpSession& session,
                                  const LookupSettings& settings);

// The lookup of one profile link: at most two attempts with one wait of
// `retry_wait` between them; an attempt that returns "Error Fetching" and one
// that throws are both retried. A null session opens one for this lookup only.
// After two failures the result is "Error Fetching". Throws only when no
// request can be made at all: platform::HttpLibraryError, or the error that
// opening the session gave.
std::string extract_email_from_tiktok(std::string_view target_url, platform::HttpSession* session,
                                      const LookupSettings& settings = {});
// The same lookup with the page's link in bio.
ProfileReading look_up_profile(std::string_view target_url, platform::HttpSession* session,
                               const LookupSettings& settings = {});

// Classifies a fetched page of the profile of `username`: firewall and short
// pages, the log-in wall, then the address from the profile's bio in the
// embedded data, any bio string of the page, the meta description or the
// whole page, else "-". Returns "Error Fetching" for a page that cannot be a
// profile page. Throws PageDataError for embedded data of an unexpected shape
// and DecodingError for a page that is not valid UTF-8. Time is linear in the
// page, and no nesting of its data deepens the stack.
std::string classify_profile_page(std::string_view page, std::string_view username);
// The same classification with the page's link in bio.
ProfileReading read_profile_page(std::string_view page, std::string_view username);

}  // namespace pellmoor::discovery
