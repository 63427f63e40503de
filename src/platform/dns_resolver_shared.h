#pragma once

// What the POSIX and the Windows halves of platform/dns_resolver share; not
// part of the module's contract.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace pellmoor::platform::detail {

inline constexpr std::size_t MAX_NAME_LENGTH = 253;
inline constexpr std::size_t MAX_LABEL_LENGTH = 63;

// Names come from addresses in strangers' bios: only a plain ASCII host name
// (letters, digits, hyphens, dots; labels of 1 to 63, at most 253 in all) is
// ever put in a query. Anything else, an internationalised name among them,
// is not asked about.
constexpr bool is_queryable_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > MAX_NAME_LENGTH) return false;
  std::size_t label = 0;
  for (const char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (is_ascii_alphanumeric(c) || c == '-') {
      if (++label > MAX_LABEL_LENGTH) return false;
    } else {
      return false;
    }
  }
  return label > 0;
}

// Answers name the root with a final dot, or with nothing at all.
inline std::string without_final_dot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace pellmoor::platform::detail
