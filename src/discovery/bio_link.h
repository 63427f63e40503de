#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/bio_link_rules.h"
#include "discovery/outcome.h"
#include "platform/http_session.h"

namespace pellmoor::discovery {

// Where a row's address came from, as the "Email Source" column shows it.
inline constexpr std::string_view EMAIL_SOURCE_BIO = "bio";
inline constexpr std::string_view EMAIL_SOURCE_BIO_LINK = "bio link";
inline constexpr std::string_view EMAIL_SOURCE_CONTACT_PAGE = "contact page";

// Why a followed link gave no address although its page asks for one: the
// page (or its contact page) has a form to write in. Set as the outcome's reason.
inline constexpr std::string_view REASON_CONTACT_FORM_ONLY = "contact form only";

// True unless ALLOW_PRIVATE_BIO_LINKS_VARIABLE is "1".
bool bio_links_limited_to_public_addresses();

// How a link-in-bio page is fetched: with the run's session, one attempt, a
// short redirect chain, and only what a link page needs of its body.
struct BioLinkSettings {
  platform::RequestOptions request{.connect_timeout = std::chrono::seconds(15),
                                   .read_timeout = std::chrono::seconds(15),
                                   .max_redirects = 5,
                                   .max_body_bytes = std::size_t{2} << 20U,
                                   .keep_truncated_body = true,
                                   .public_addresses_only = bio_links_limited_to_public_addresses()};
};

namespace detail {

// Which page of a creator's is read: the link in bio may lead on to one
// contact page, the contact page to none.
enum class LinkPageRole { link_in_bio, contact_page };

// The outcome of reading a link page: its address, or why it could not be
// read (empty when it was read and simply holds no address); for a page read
// without an address, whether it has a contact form and, for the link in
// bio, the contact page to read next.
struct BioLinkPage {
  std::optional<std::string> address;
  std::string failure;
  bool contact_form = false;
  std::optional<std::string> contact_link;
};

// Fetches a page with the run's session and reads it. Never throws.
BioLinkPage read_bio_link_page(const std::string& link, platform::HttpSession& session,
                               const BioLinkSettings& settings,
                               LinkPageRole role = LinkPageRole::link_in_bio);

// The host and the start of the path, for the activity log ("linktr.ee/jane").
std::string bio_link_preview(std::string_view link);

}  // namespace detail

// A row's outcome with where its address came from and the link it kept.
struct CreatorResult {
  Outcome outcome;
  std::string email_source;  // an EMAIL_SOURCE_ value, or empty
  std::string bio_link;
};

// Completes a profile's reading: when the profile gave no_address and a link
// was kept, reads the link page and, when it has no address, at most one
// contact page it links to; a form where the address would be sets the
// outcome's reason to REASON_CONTACT_FORM_ONLY. `note` receives the lines for
// the activity log, the page's and the server's text in them stripped of
// control characters.
CreatorResult follow_bio_link(Outcome outcome, std::string bio_link, platform::HttpSession& session,
                              const BioLinkSettings& settings, const std::function<void(std::string)>& note);

// The source of a profile's own outcome: "bio" for an address, else empty.
std::string profile_email_source(const Outcome& outcome);

}  // namespace pellmoor::discovery
