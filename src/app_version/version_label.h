#pragma once

#include <string>
#include <string_view>

namespace pellmoor::app_version {

inline constexpr std::string_view DEVELOPMENT_VERSION = "development";

// "Development build" for a working-copy build, "v" + version otherwise; the
// comparison is exact, so "Development" is shown as "vDevelopment".
std::string version_label(std::string_view app_version);

}  // namespace pellmoor::app_version
