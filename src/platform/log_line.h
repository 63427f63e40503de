#pragma once

#include <string>

namespace pellmoor::platform {

// One entry for the activity log, sent by a background thread.
struct LogLine {
  std::string text;
  bool operator==(const LogLine&) const = default;
};

}  // namespace pellmoor::platform
