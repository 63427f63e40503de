// Any bytes as a link-in-bio page or a bio: reading never throws; an address
// from a page is a whole acceptable address, or one that the cleaning
// fallback finds as it stands; a link from a bio is one that would be kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/bio_link.h"
#include "discovery/email_extraction.h"
#include "discovery/email_patterns.h"
#include "discovery/link_page.h"
#include "fuzz_check.h"
#include "platform/unicode.h"

namespace {

using namespace pellmoor;
using fuzz::check;

void check_page(std::string_view page) {
  const std::optional<std::string> address = discovery::detail::find_link_page_address(page);
  if (!address) return;
  const std::optional<discovery::TextSpan> whole = discovery::find_email(*address);
  const bool is_whole_address = whole && whole->begin == 0 && whole->end == address->size();
  check((is_whole_address && discovery::detail::is_acceptable_address(*address)) ||
            address == discovery::clean_and_extract_email(*address),
        "a page's address is a whole acceptable address or one the cleaning finds as it stands");
}

void check_bio(std::string_view bio) {
  if (!platform::is_valid_utf8(bio)) return;
  const std::optional<std::string> link = discovery::detail::find_bio_link_in_text(bio);
  if (!link) return;
  check(discovery::detail::kept_bio_link(*link) == link, "a link found in a bio is a kept link");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_page(text);
  check_bio(text);
  return 0;
}
