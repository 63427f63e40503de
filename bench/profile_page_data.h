#pragma once

#include <cstddef>
#include <string>

namespace pellmoor::bench {

// Profile pages for the lookup benchmarks; every one belongs to the profile
// "creator", is at least `size` bytes long and passes the length and
// firewall tests, so classification reads it as far as it goes.

// A realistic page (see realistic_profile_page) whose profile bio holds no
// address, so every fallback runs over the whole page.
std::string page_without_address(std::size_t size);

// Embedded data nested `depth` levels deep, objects and arrays in turn, with
// no profile record anywhere.
std::string deeply_nested_page(std::size_t size, std::size_t depth);

// Embedded data with a JSON array of tens of thousands of small user
// objects, none of them the profile, all of which the record search tests.
std::string many_records_page(std::size_t size);

// A profile bio of `bio_size` bytes that is mostly backslash escapes and
// holds no address.
std::string long_escaped_bio_page(std::size_t size, std::size_t bio_size);

// A million spaces between the embedded data and its "</script>".
std::string spaces_before_script_end_page(std::size_t size);

// Thousands of script elements before the one with the data.
std::string many_script_tags_page(std::size_t size);

// The data element's start tag over and over without its ">", and no
// "</script>" anywhere: the literal pattern takes tens of seconds here.
std::string unclosed_script_tags_page(std::size_t size);

// Thousands of "signature":" each followed by a long run that never
// reaches a closing quote.
std::string unterminated_signatures_page(std::size_t size);

// Near misses of the log-in marker and the meta description, and a meta
// description whose content never closes.
std::string near_miss_markers_page(std::size_t size);

}  // namespace pellmoor::bench
