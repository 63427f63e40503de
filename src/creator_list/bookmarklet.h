#pragma once

#include <string_view>

namespace pellmoor::creator_list {

// The creator export script as the user stores it in a bookmark: "javascript:"
// followed by the whole script on one line, made from bookmarklet.js by the
// build with the configured profile URL prefix.
std::string_view bookmarklet_code() noexcept;

}  // namespace pellmoor::creator_list
