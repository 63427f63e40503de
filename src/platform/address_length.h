#pragma once

#include <cstddef>

namespace pellmoor::platform {

// The longest address, in characters: the longest forward path that mail
// servers accept (256) without its angle brackets. A longer one is no
// contact, and only swells the list it is stored in.
inline constexpr std::size_t MAX_ADDRESS_LENGTH = 254;

}  // namespace pellmoor::platform
