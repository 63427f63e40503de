#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "discovery/discovery_settings.h"
#include "discovery/outcome.h"
#include "platform/http_session.h"

namespace pellmoor::discovery {

// A profile page's outcome, and the creator's link in bio when the page has
// one to follow: the profile record's "bioLink", else a link in its bio text
// (see kept_bio_link). No link comes with need_log_in or error_fetching.
struct ProfileReading {
  Outcome outcome;
  std::string bio_link;
  // Set when the service turned every attempt away as it does when it limits
  // requests (HTTP 429 or 403, its firewall's challenge page, its security
  // check, a redirect to its log-in page): the last attempt's sign, such as "HTTP 429".
  std::string refusal;

  bool operator==(const ProfileReading&) const = default;
};

// What a lookup reads and how long it waits. The program keeps the defaults;
// tests point the prefix at the local test site and shorten the waits.
struct LookupSettings {
  std::string profile_url_prefix{PROFILE_URL_PREFIX};
  std::chrono::milliseconds retry_wait{2000};
  // How the lookup waits `retry_wait`; tests note the wait instead of timing it.
  std::function<void(std::chrono::milliseconds)> wait = [](std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
  };
  platform::RequestOptions request{.connect_timeout = std::chrono::seconds(15),
                                   .read_timeout = std::chrono::seconds(15)};
  // Only for a session that the lookup opens itself.
  platform::HttpSettings http{};
};

// One attempt: fetches the link with a phone browser's headers, then the
// canonical profile URL unless the link already ended there, and classifies
// that page. Returns error_fetching for a refused status, a final URL without
// a username, or a page that is no profile page; throws TransportError when a
// fetch fails and PageDataError for embedded data of an unexpected shape.
Outcome _fetch_single_attempt(std::string_view target_url, platform::HttpSession& session,
                              const LookupSettings& settings);

// The lookup of one profile link: at most two attempts with one wait of
// `retry_wait` between them; an attempt that returns error_fetching and one
// that throws are both retried. The outcome's reason says why the page gave
// no address, when it says, and why the last attempt failed. A null session opens one for this lookup only.
// After two failures the outcome is error_fetching. Throws only when no
// request can be made at all: platform::HttpLibraryError, or the error that
// opening the session gave.
Outcome extract_email_from_tiktok(std::string_view target_url, platform::HttpSession* session,
                                  const LookupSettings& settings = {});
// The same lookup with the page's link in bio.
ProfileReading look_up_profile(std::string_view target_url, platform::HttpSession* session,
                               const LookupSettings& settings = {});

// The steps of a lookup that tests, fuzzers and benchmarks run alone.
namespace detail {

// Reads a fetched page of the profile of `username`: firewall and short
// pages, the log-in wall, then the address from the profile's bio in the
// embedded data, any bio string of the page, the meta description or the
// whole page, else no_address, but only for a page that showed the creator
// (their profile record, a bio string or the meta description). Returns
// error_fetching for a page that cannot be a profile page or did not show
// one, with the refusal "security check" for the service's security check.
// Throws PageDataError for embedded data of an unexpected
// shape and DecodingError for a page that is not valid UTF-8. Time is linear
// in the page, and no nesting of its data deepens the stack.
ProfileReading read_profile_page(std::string_view page, std::string_view username);
// read_profile_page's outcome alone.
Outcome classify_profile_page(std::string_view page, std::string_view username);

}  // namespace detail

}  // namespace pellmoor::discovery
