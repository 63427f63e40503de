// A page as the HTTP client hands it over (valid UTF-8): classification
// either ends in one of the four kinds of lookup result or in the error kind
// that marks page data of an unexpected shape. The first line of the input is
// the username taken from the final URL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/email_patterns.h"
#include "discovery/profile_lookup.h"
#include "fuzz_check.h"
#include "platform/errors.h"
#include "platform/regex.h"
#include "platform/unicode.h"

namespace {

using namespace pellmoor;
using fuzz::check;

bool is_username(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '_' || c == '.' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

bool is_address(const discovery::Outcome& outcome) {
  static const platform::Regex email(discovery::EMAIL_PATTERN);
  static const platform::Regex provider(discovery::INCOMPLETE_PROVIDER_PATTERN,
                                        platform::RegexOption::caseless);
  return outcome.kind == discovery::OutcomeKind::address &&
         (email.full_match(outcome.address) || provider.full_match(outcome.address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!platform::is_valid_utf8(input)) return 0;
  const std::size_t line_end = input.find('\n');
  const std::string_view first_line = input.substr(0, line_end);
  const std::string_view username = is_username(first_line) ? first_line : "creator";
  const std::string_view page = line_end == std::string_view::npos ? input : input.substr(line_end + 1);
  try {
    const discovery::Outcome outcome = discovery::detail::classify_profile_page(page, username);
    check(outcome.kind != discovery::OutcomeKind::address || is_address(outcome),
          "an address outcome holds an address");
  } catch (const platform::PageDataError&) {
    // Page data of an unexpected shape: the attempt fails, as it should.
  }
  return 0;
}
