// Any bytes as the hex of a protected address: decoding never throws; a
// decoded text has one byte for each pair after the key, and protecting it
// again with that key gives the hex back; a page that carries the hex in
// both of its forms yields a whole acceptable address or none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/email_extraction.h"
#include "discovery/email_patterns.h"
#include "discovery/link_page.h"
#include "fuzz_check.h"
#include "platform/ascii.h"

namespace {

using namespace pellmoor;
using fuzz::check;

void check_decoding(std::string_view hex) {
  const std::optional<std::string> decoded = discovery::detail::decode_protected_email(hex);
  if (!decoded) return;
  check(hex.size() % 2 == 0 && decoded->size() == hex.size() / 2 - 1, "one byte for each pair after the key");
  constexpr std::string_view DIGITS = "0123456789abcdef";
  const int key = platform::hex_digit_value(hex[0]) * 16 + platform::hex_digit_value(hex[1]);
  std::string again(hex.substr(0, 2));
  for (const char c : *decoded) {
    const auto byte = static_cast<unsigned>(static_cast<unsigned char>(c) ^ static_cast<unsigned>(key));
    again += DIGITS[byte >> 4U];
    again += DIGITS[byte & 0xFU];
  }
  check(platform::ascii_lowercase(again) == platform::ascii_lowercase(hex),
        "protecting again gives the hex back");
}

void check_page(std::string_view hex) {
  const std::string page = "<span data-cfemail=\"" + std::string(hex) +
                           "\"></span><a href=\"/cdn-cgi/l/email-protection#" + std::string(hex) + "\">";
  const std::optional<std::string> address = discovery::detail::find_protected_address(page);
  if (!address) return;
  const std::optional<discovery::TextSpan> whole = discovery::find_email(*address);
  check(whole && whole->begin == 0 && whole->end == address->size() &&
            discovery::detail::is_acceptable_address(*address),
        "a protected address is a whole acceptable address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view hex(reinterpret_cast<const char*>(data), size);
  check_decoding(hex);
  check_page(hex);
  return 0;
}
