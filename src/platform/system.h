#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pellmoor::platform {

enum class OperatingSystem { windows, macos, other };

// The system this build runs on.
OperatingSystem current_operating_system() noexcept;

// The value of an environment variable, or no value when it is unset.
std::optional<std::string> environment_variable(const std::string& name);

// The current user's home folder.
std::filesystem::path home_directory();

}  // namespace pellmoor::platform
