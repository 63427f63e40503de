#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/errors.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pellmoor::platform {
namespace {

// Stays below every system's limit for a single read or write call.
constexpr std::size_t MAX_CHUNK = std::size_t{1} << 30;
constexpr int NAME_ATTEMPTS = 100;

std::string random_name_part() {
  static constexpr std::string_view ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
  std::string part(12, ' ');
  for (char& c : part) c = ALPHABET[pick(generator)];
  return part;
}

#ifdef _WIN32

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

int last_error() {
  return static_cast<int>(GetLastError());
}

#endif

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

void create_directories(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw IoError(error.value(), path_text(folder));
}

#ifdef _WIN32

std::string read_file(const std::filesystem::path& path) {
  // Sharing delete access lets a save rename over a file that is being read.
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw IoError(last_error(), path_text(path));
  std::string content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size)) content.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
      const int error = last_error();
      CloseHandle(file);
      throw IoError(error, path_text(path));
    }
    if (count == 0) break;
    content.append(buffer, count);
  }
  CloseHandle(file);
  return content;
}

TemporaryFile::TemporaryFile(const std::filesystem::path& directory, std::string_view prefix,
                             std::string_view suffix) {
  for (int attempt = 1;; ++attempt) {
    path_ = directory / (std::string(prefix) + random_name_part() + std::string(suffix));
    const HANDLE file =
        CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      open_ = true;
      return;
    }
    const int error = last_error();
    if (error != ERROR_FILE_EXISTS || attempt == NAME_ATTEMPTS) throw IoError(error, path_text(path_));
  }
}

namespace {

void write_all(HANDLE file, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    DWORD count = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MAX_CHUNK)), &count,
                   nullptr)) {
      throw IoError(last_error(), path_text(path));
    }
    bytes.remove_prefix(count);
  }
}

}  // namespace

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw IoError(last_error(), path_text(path));
  try {
    write_all(file, bytes, path);
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  if (!CloseHandle(file)) throw IoError(last_error(), path_text(path));
}

void TemporaryFile::write(std::string_view bytes) {
  write_all(as_handle(handle_), bytes, path_);
}

void TemporaryFile::replace(const std::filesystem::path& target) {
  if (!FlushFileBuffers(as_handle(handle_))) throw IoError(last_error(), path_text(path_));
  open_ = false;
  if (!CloseHandle(as_handle(handle_))) throw IoError(last_error(), path_text(path_));
  if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    throw IoError(last_error(), path_text(target));
  }
  moved_ = true;
}

TemporaryFile::~TemporaryFile() {
  if (open_) CloseHandle(as_handle(handle_));
  if (!moved_) DeleteFileW(path_.c_str());
}

#else

namespace {

// 0 on success, else the error number.
int flush_to_storage(int fd) {
#ifdef __APPLE__
  // fsync alone leaves the data in the drive's cache on macOS.
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), std::min(bytes.size(), MAX_CHUNK));
    if (count < 0) {
      if (errno == EINTR) continue;
      throw IoError(errno, path_text(path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

// The rename lives in the directory; without this a power cut may undo it.
void flush_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw IoError(errno, path_text(directory));
  const int error = flush_to_storage(fd);
  ::close(fd);
  // Some file systems cannot sync a directory at all; that is no failure of the save.
  if (error != 0 && error != EINVAL) throw IoError(error, path_text(directory));
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError(errno, path_text(path));
  struct stat status {};
  std::string content;
  // One byte beyond the expected size, so reading a file of that size takes no
  // second allocation to see its end.
  content.resize(fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1
                                                               : std::size_t{65536});
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const ssize_t count = ::read(fd, content.data() + used, std::min(content.size() - used, MAX_CHUNK));
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw IoError(error, path_text(path));
    }
    used += static_cast<std::size_t>(count);
  }
  ::close(fd);
  content.resize(used);
  return content;
}

TemporaryFile::TemporaryFile(const std::filesystem::path& directory, std::string_view prefix,
                             std::string_view suffix) {
  for (int attempt = 1;; ++attempt) {
    path_ = directory / (std::string(prefix) + random_name_part() + std::string(suffix));
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      handle_ = fd;
      open_ = true;
      return;
    }
    if (errno != EEXIST || attempt == NAME_ATTEMPTS) throw IoError(errno, path_text(path_));
  }
}

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw IoError(errno, path_text(path));
  try {
    write_all(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && errno != EINTR) throw IoError(errno, path_text(path));
}

void TemporaryFile::write(std::string_view bytes) {
  write_all(static_cast<int>(handle_), bytes, path_);
}

void TemporaryFile::replace(const std::filesystem::path& target) {
  const int fd = static_cast<int>(handle_);
  if (const int error = flush_to_storage(fd); error != 0) throw IoError(error, path_text(path_));
  open_ = false;
  // After a failed close the descriptor is gone all the same; EINTR leaves it closed on Linux.
  if (::close(fd) != 0 && errno != EINTR) throw IoError(errno, path_text(path_));
  if (std::rename(path_.c_str(), target.c_str()) != 0) throw IoError(errno, path_text(target));
  moved_ = true;
  flush_directory(path_.has_parent_path() ? path_.parent_path() : std::filesystem::path("."));
}

TemporaryFile::~TemporaryFile() {
  if (open_) ::close(static_cast<int>(handle_));
  if (!moved_) ::unlink(path_.c_str());
}

#endif

}  // namespace pellmoor::platform
