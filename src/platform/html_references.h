#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::platform {

// Decodes HTML character references as the HTML standard does in text content:
// named references (the legacy names also without ";", the longest name that
// fits winning), and decimal and hexadecimal references with or without ";".
// Numeric references to 0, to surrogates or beyond U+10FFFF give U+FFFD, and
// 0x80 to 0x9F are read as Windows-1252. Everything else is kept as written.
// Linear in the length of the text; the text is UTF-8, and bytes outside
// references pass through unchanged.
std::string decode_html_references(std::string_view text);
// The same, when it differs from the text; no value when no reference in it
// decodes, so that a page with "&&" in its scripts is not copied for nothing.
std::optional<std::string> decode_html_references_if_changed(std::string_view text);

}  // namespace pellmoor::platform
