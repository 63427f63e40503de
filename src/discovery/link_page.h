#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::discovery::detail {

// The text that a CDN's e-mail protection hides behind a "data-cfemail"
// value or an "email-protection#" fragment: hex pairs, the first a key that
// every later byte is XOR-ed with. No value for an odd length, a character
// that is no hex digit, or nothing after the key.
std::optional<std::string> decode_protected_email(std::string_view hex);

// The first protected address in page order that is a whole address which
// is_acceptable_address takes, cut at "?" as a mail link's parameters are.
std::optional<std::string> find_protected_address(std::string_view page);

// The first acceptable address of a link page: a "mailto:" target anywhere in
// it (percent-decoded, cut at "?", a whole address that is_acceptable_address
// takes), else the first protected address in page order that is one (cut at
// "?" as well), else what clean_and_extract_email finds in the page.
std::optional<std::string> find_link_page_address(std::string_view page);

// True when a CONTACT_WORDS entry stands in the text as whole words.
bool has_contact_words(std::string_view text);

// The one further page worth reading when the page at `page_url` gave no
// address, made absolute, or no value. On a link-list host (LINK_PAGE_HOSTS),
// the first link whose text holds contact words, wherever it leads; on any
// other site, the first link to the same registered domain whose path or
// text does. Never a "mailto:", the service, or the page itself.
std::optional<std::string> find_contact_link(std::string_view page, std::string_view page_url);

// True when the page holds a form with an e-mail or message field.
bool has_contact_form(std::string_view page);

}  // namespace pellmoor::discovery::detail
