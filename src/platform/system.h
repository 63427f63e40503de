#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::platform {

enum class OperatingSystem { windows, macos, other };

// The system this build runs on.
OperatingSystem current_operating_system() noexcept;

// The value of an environment variable, or no value when it is unset. On
// Windows it is read as UTF-16 and given as UTF-8; build paths from it with
// path_from_utf8 there.
std::optional<std::string> environment_variable(const std::string& name);

#ifdef _WIN32
// The system's UTF-16 text (arguments, environment) as UTF-8.
std::string utf8_from_utf16(std::wstring_view text);
#endif

// The current user's home folder.
std::filesystem::path home_directory();

// Local time as strftime formats it, e.g. "%Y-%m-%d %H:%M:%S".
std::string format_local_time(std::time_t time, const char* format);

// The system's line ending for text files: CR LF on Windows, LF elsewhere.
std::string_view text_line_ending() noexcept;

}  // namespace pellmoor::platform
