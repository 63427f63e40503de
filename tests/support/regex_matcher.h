#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace pellmoor::test_support {

// The whole text matches the ECMAScript `pattern`. GoogleTest's own
// MatchesRegex understands only a small subset on Windows, without classes
// or counts.
MATCHER_P(FullyMatches, pattern, "") {
  return std::regex_match(std::string(arg), std::regex(pattern));
}

}  // namespace pellmoor::test_support
