#pragma once

#include <cstdint>
#include <string>

namespace pellmoor::platform {

// A count with a comma between groups of three digits: 1234567 -> "1,234,567".
std::string group_thousands(std::uint64_t count);

}  // namespace pellmoor::platform
