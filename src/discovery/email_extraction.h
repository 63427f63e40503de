#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::discovery {

// The first acceptable e-mail address in a text (a bio, a page, a page's
// description), once the usual disguises are undone: HTML character
// references, styled and full-width letters (NFKC), leftover backslash
// escapes, "[at]" / "(dot)" words, and spaces around "@" and ".". Addresses
// that is_acceptable_address refuses are skipped for the next one; an address
// that stops at a provider's name ("name@gmail") counts only when the text
// holds no full address at all, not even a skipped one. The address is
// returned as it stands in the cleaned text. Never throws for any text, and
// takes time linear in its length.
std::optional<std::string> clean_and_extract_email(std::string_view text);

namespace detail {

// False for an address longer than MAX_ADDRESS_LENGTH, for one whose
// lower-cased form ends with an entry of IGNORED_DOMAINS, and for a file name
// (a last label of FILE_EXTENSION_LABELS, in any letter case).
bool is_acceptable_address(std::string_view address);

// The text with those disguises undone: what clean_and_extract_email searches.
std::string clean_email_text(std::string_view text);

}  // namespace detail

}  // namespace pellmoor::discovery
