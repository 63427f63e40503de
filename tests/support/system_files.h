#pragma once

// What file tests need from the system they run on, in one form for POSIX
// and Windows: the error numbers a file operation fails with, a pipe, a
// modification time, a symbolic link, and a file held by another writer.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace pellmoor::test_support {

// True in a Windows build that Wine runs, whose system libraries do some
// checks of Windows' own differently.
inline bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Windows' own error codes there, errno values elsewhere.
namespace errors {
#ifdef _WIN32
inline constexpr int NO_SUCH_FILE = ERROR_FILE_NOT_FOUND;
inline constexpr int NO_SUCH_FOLDER = ERROR_PATH_NOT_FOUND;
inline constexpr int FOLDER_AS_FILE = ERROR_ACCESS_DENIED;
inline constexpr int FILE_AS_FOLDER = ERROR_PATH_NOT_FOUND;
// Windows refuses it as it refuses a file in use, so only after the save's patience.
inline constexpr int REPLACE_FOLDER = ERROR_ACCESS_DENIED;
#else
inline constexpr int NO_SUCH_FILE = ENOENT;
inline constexpr int NO_SUCH_FOLDER = ENOENT;
inline constexpr int FOLDER_AS_FILE = EISDIR;
inline constexpr int FILE_AS_FOLDER = ENOTDIR;
inline constexpr int REPLACE_FOLDER = EISDIR;
#endif
}  // namespace errors

// A pipe with no writer, which a read would wait on for ever: a FIFO at
// `path` on POSIX; on Windows a named pipe, which lives outside any folder.
class NamedPipe {
 public:
  explicit NamedPipe(const std::filesystem::path& path) {
#ifdef _WIN32
    path_ = L"\\\\.\\pipe\\pellmoor-test-" + std::to_wstring(std::random_device{}()) + L"-" +
            path.filename().wstring();
    handle_ = CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipeW failed");
#else
    path_ = path;
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
#endif
  }
  ~NamedPipe() {
#ifdef _WIN32
    CloseHandle(handle_);
#endif
  }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

// Sets the file's modification time, in the units of FileStamp::modified
// (nanoseconds since 1970 on POSIX, 100 ns steps since 1601 on Windows), as
// another program touching the file would.
inline void set_modification_time(const std::filesystem::path& file, std::int64_t modified) {
#ifdef _WIN32
  const auto ticks = static_cast<unsigned long long>(modified);
  const FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFULL), static_cast<DWORD>(ticks >> 32U)};
  const HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool set = handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, nullptr, &time);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
#else
  constexpr std::int64_t PER_SECOND = 1'000'000'000;
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(modified / PER_SECOND), static_cast<long>(modified % PER_SECOND)}};
  const bool set = utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
#endif
  if (!set) throw std::runtime_error("cannot set the modification time of " + file.string());
}

// The same, `since_epoch` after the Unix epoch.
inline void set_modification_time(const std::filesystem::path& file, std::chrono::seconds since_epoch) {
#ifdef _WIN32
  constexpr std::int64_t EPOCH_IN_FILETIME = 116444736000000000LL;
  set_modification_time(file, EPOCH_IN_FILETIME + since_epoch.count() * 10'000'000LL);
#else
  set_modification_time(file, std::int64_t{since_epoch.count()} * 1'000'000'000LL);
#endif
}

// Windows lets only some users make symbolic links (administrators, or
// everyone in developer mode): false when this one may not.
inline bool create_symlink_if_allowed(const std::filesystem::path& target,
                                      const std::filesystem::path& link) {
#ifdef _WIN32
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
#else
  std::filesystem::create_symlink(target, link);
  return true;
#endif
}

// Holds `path` as a save's writer in another process holds its temporary
// file: its lock on POSIX; on Windows an open without any sharing.
class WriterHold {
 public:
  explicit WriterHold(const std::filesystem::path& path) {
#ifdef _WIN32
    handle_ =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    lock_ = platform::FileLock::try_lock(path);
#endif
  }
  ~WriterHold() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#endif
  }
  WriterHold(const WriterHold&) = delete;
  WriterHold& operator=(const WriterHold&) = delete;

  explicit operator bool() const {
#ifdef _WIN32
    return handle_ != INVALID_HANDLE_VALUE;
#else
    return lock_.has_value();
#endif
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  std::optional<platform::FileLock> lock_;
#endif
};

}  // namespace pellmoor::test_support
