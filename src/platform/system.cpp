/*
 * Answers questions about the host system: its environment, the home folder, local time and line
 * endings, with platform differences settled at compile time. Windows text is handled as UTF-16
 * inside and comes out as UTF-8; elsewhere environment bytes pass through unchanged.
 * home_directory builds on environment_variable and falls back step by step, ending at the current
 * folder.
 */
#include "platform/system.h"

#include <cstdlib>

#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#else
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

#ifdef _WIN32

namespace {

std::wstring utf16_from_utf8(const std::string& text) {
  // The first call, without a buffer, returns the number of UTF-16 units needed; the second fills
  // a string of just that size. The length is passed explicitly, so no terminating null is counted
  // or written.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::string utf8_from_utf16(std::wstring_view wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                      nullptr);
  return text;
}

// The narrow environment is in the ANSI code page, which cannot hold every
// user name: the UTF-16 one is read and turned into UTF-8.
std::optional<std::string> environment_variable(const std::string& name) {
  if (const wchar_t* value = _wgetenv(utf16_from_utf8(name).c_str())) return utf8_from_utf16(value);
  return std::nullopt;
}

#else

std::optional<std::string> environment_variable(const std::string& name) {
  // Copied at once, because a later change to the environment may invalidate the pointer from
  // getenv.
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

#endif

std::filesystem::path home_directory() {
#ifdef _WIN32
  if (auto profile = environment_variable("USERPROFILE"); profile && !profile->empty()) {
    return path_from_utf8(*profile);
  }
  return std::filesystem::current_path();
#else
  // HOME first, as desktop programs do; the password database when it is unset.
  if (auto home = environment_variable("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    // The path copies pw_dir, whose storage a later getpwuid call may overwrite.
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
  // strftime returns 0 when the result and its terminator do not fit in the buffer, so an overlong
  // format gives an empty string.
  const std::size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

std::string_view text_line_ending() noexcept {
  return current_operating_system() == OperatingSystem::windows ? "\r\n" : "\n";
}

}  // namespace pellmoor::platform
