#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmoor::platform {

// A count with a comma between groups of three digits: 1234567 -> "1,234,567".
std::string group_thousands(std::uint64_t count);

// The noun that goes with a count: `one` after 1, `many` after any other.
constexpr std::string_view noun_for(std::uint64_t count, std::string_view one,
                                    std::string_view many) noexcept {
  return count == 1 ? one : many;
}

}  // namespace pellmoor::platform
