#pragma once

#include <string>

namespace pellmoor::updates {

// A newer release than the running build, and this system's download link for it.
struct UpdateNotice {
  std::string version;
  std::string download_url;
  bool operator==(const UpdateNotice&) const = default;
};

}  // namespace pellmoor::updates
