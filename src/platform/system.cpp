#include "platform/system.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace pellmoor::platform {

OperatingSystem current_operating_system() noexcept {
#if defined(_WIN32)
  return OperatingSystem::windows;
#elif defined(__APPLE__)
  return OperatingSystem::macos;
#else
  return OperatingSystem::other;
#endif
}

std::optional<std::string> environment_variable(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

std::filesystem::path home_directory() {
#ifdef _WIN32
  if (auto profile = environment_variable("USERPROFILE")) return std::filesystem::u8path(*profile);
  return std::filesystem::current_path();
#else
  // HOME first, as desktop programs do; the password database when it is unset.
  if (auto home = environment_variable("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return std::filesystem::current_path();
#endif
}

std::string format_local_time(std::time_t time, const char* format) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  char text[128];
  const std::size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

std::string_view text_line_ending() noexcept {
  return current_operating_system() == OperatingSystem::windows ? "\r\n" : "\n";
}

}  // namespace pellmoor::platform
