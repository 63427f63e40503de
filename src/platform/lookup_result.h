#pragma once

#include <cstddef>
#include <string_view>

namespace pellmoor::platform {

// What a profile lookup stores in a row's result column: an address or one of
// these. The lookup writes them and the creator list reads them back.
inline constexpr std::string_view ERROR_FETCHING = "Error Fetching";
inline constexpr std::string_view NEED_LOG_IN = "Need Log In";
inline constexpr std::string_view NO_EMAIL_FOUND = "-";

// The longest address, in characters: the longest forward path that mail
// servers accept (256) without its angle brackets. A longer one is no
// contact, and only swells the list it is stored in.
inline constexpr std::size_t MAX_ADDRESS_LENGTH = 254;

}  // namespace pellmoor::platform
