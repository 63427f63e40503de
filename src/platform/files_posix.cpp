// The POSIX half of platform/files.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/files_shared.h"
#include "platform/unicode.h"

#ifdef __APPLE__
#include <sys/mount.h>
#include <sys/param.h>
#else
#include <sys/vfs.h>
#endif

namespace pellmoor::platform {
namespace {

int fd_of(const UniqueFile& file) {
  return static_cast<int>(file.native());
}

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
    const ssize_t count = ::write(fd, bytes.data(), std::min(bytes.size(), detail::MAX_CHUNK));
    if (count < 0) {
      if (errno == EINTR) continue;
      throw IoError(errno, path_text(path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

// The rename lives in the directory; without this a power cut may undo it.
// Only a step beyond the replace, which has happened: a folder that cannot be
// opened (one the user may write but not read) or synced is passed over.
void flush_directory(const std::filesystem::path& directory) noexcept {
  const UniqueFile folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.is_open()) flush_to_storage(fd_of(folder));
}

// After creating a file: takes its lock and checks that it is still linked.
// False when another save's remove_leftovers took the new, not yet locked file
// for a leftover; it is then gone or about to go, and the caller makes another.
bool claim_new_file(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    // A file system without flock: no remove_leftovers can lock the file either, so none removes it.
    return true;
  }
  struct stat status {};
  return fstat(fd, &status) != 0 || status.st_nlink > 0;
}

FileStamp stamp_of(const struct stat& status) {
#ifdef __APPLE__
  const timespec modified = status.st_mtimespec;
#else
  const timespec modified = status.st_mtim;
#endif
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size),
          static_cast<std::int64_t>(modified.tv_sec) * detail::FILE_TIME_UNITS_PER_SECOND + modified.tv_nsec};
}

}  // namespace

namespace detail {

void remove_if_unlocked(const std::filesystem::path& path) noexcept {
  const UniqueFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.is_open()) return;
  struct stat opened {};
  struct stat named {};
  // The name must still lead to the file that was locked: another save may
  // have removed it meanwhile, and a new file may have taken its name.
  if (fstat(fd_of(file), &opened) == 0 && S_ISREG(opened.st_mode) &&
      flock(fd_of(file), LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    ::unlink(path.c_str());
  }
}

bool is_on_network_file_system(const std::filesystem::path& directory) noexcept {
  struct statfs status {};
  if (::statfs(directory.c_str(), &status) != 0) return false;
#ifdef __APPLE__
  return (status.f_flags & MNT_LOCAL) == 0;
#else
  // NFS, SMB, CIFS and SMB2, FUSE (sshfs among them), 9P, Ceph, AFS and kAFS, Coda.
  constexpr std::array<std::uint32_t, 10> NETWORK_TYPES = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42,
                                                           0x65735546, 0x01021997, 0x00C36400, 0x5346414F,
                                                           0x6B414653, 0x73757245};
  return std::ranges::find(NETWORK_TYPES, static_cast<std::uint32_t>(status.f_type)) != NETWORK_TYPES.end();
#endif
}

}  // namespace detail

bool UniqueFile::close() noexcept {
  if (native_ == -1) return true;
  const int result = ::close(static_cast<int>(std::exchange(native_, -1)));
  // After EINTR the descriptor is gone on Linux and macOS alike.
  return result == 0 || errno == EINTR;
}

std::int64_t file_clock_now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * detail::FILE_TIME_UNITS_PER_SECOND + now.tv_nsec;
}

bool is_read_only(const std::filesystem::path& path) noexcept {
  if (::access(path.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

bool allows_new_files(const std::filesystem::path& folder) noexcept {
  // Creating an entry takes write and search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) noexcept {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return stamp_of(status);
}

std::string read_file(const std::filesystem::path& path, const ReadOptions& options) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever.
  const UniqueFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) throw IoError(errno, path_text(path));
  struct stat status {};
  if (fstat(fd_of(file), &status) != 0) throw IoError(errno, path_text(path));
  if (S_ISDIR(status.st_mode)) throw IoError(EISDIR, path_text(path));
  if (!S_ISREG(status.st_mode))
    throw ValidationError("Not a regular file: " + quoted_literal(path_text(path)));
  if (options.opened != nullptr) *options.opened = {stamp_of(status), file_clock_now(), 0};
  detail::ReadChecks checks(options);
  const auto expected_size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  checks.check_size(expected_size);

  std::string content;
  std::size_t used = 0;
  for (;;) {
    detail::make_room(content, used, expected_size);
    const ssize_t count =
        ::read(fd_of(file), content.data() + used, std::min(content.size() - used, detail::READ_STEP));
    if (count < 0) {
      if (errno == EINTR) continue;
      throw IoError(errno, path_text(path));
    }
    used += static_cast<std::size_t>(count);
    checks.check_content(std::string_view(content.data(), used), count == 0);
    if (count == 0) break;
  }
  content.resize(used);
  if (options.opened != nullptr) options.opened->content_hash = content_hash(content);
  return content;
}

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFile file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!file.is_open()) throw IoError(errno, path_text(path));
  write_all(fd_of(file), bytes, path);
  if (!file.close()) throw IoError(errno, path_text(path));
}

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
  UniqueFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!file.is_open()) throw IoError(errno, path_text(path));
  while (flock(fd_of(file), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::nullopt;
    throw IoError(errno, path_text(path));
  }
  return FileLock(std::move(file));
}

// Closing the descriptor ends its flock.
void FileLock::release() noexcept {
  file_.close();
}

TemporaryFile::TemporaryFile(const std::filesystem::path& directory, std::string_view prefix,
                             std::string_view suffix) {
  for (int attempt = 1;; ++attempt) {
    path_ = directory / detail::temporary_name(prefix, suffix);
    UniqueFile file(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.is_open()) {
      if (errno != EEXIST || attempt == detail::NAME_ATTEMPTS) throw IoError(errno, path_text(path_));
      continue;
    }
    if (claim_new_file(fd_of(file))) {
      file_ = std::move(file);
      return;
    }
    if (attempt == detail::NAME_ATTEMPTS) throw IoError(EAGAIN, path_text(path_));
  }
}

void TemporaryFile::write(std::string_view bytes) {
  write_all(fd_of(file_), bytes, path_);
}

FileStamp TemporaryFile::replace(const std::filesystem::path& target,
                                 const std::optional<FileVersion>& unchanged_since) {
  const int fd = fd_of(file_);
  if (const int error = flush_to_storage(fd); error != 0) throw IoError(error, path_text(path_));
  // Taken from the open file, so no other program's change after the rename can pass for ours.
  struct stat written {};
  if (fstat(fd, &written) != 0) throw IoError(errno, path_text(path_));
  // Looked at last, so a change has the least time to slip in before the rename.
  if (unchanged_since && !is_unchanged(target, *unchanged_since)) throw FileChangedError(path_text(target));
  // Renamed while still open and locked: closed first, it could pass for a
  // leftover and be removed by another save into this folder.
  if (std::rename(path_.c_str(), target.c_str()) != 0) throw IoError(errno, path_text(target));
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
  path_.clear();
  // The content is on stable storage already, so a late close error loses nothing.
  file_.close();
  flush_directory(folder);
  return stamp_of(written);
}

TemporaryFile::~TemporaryFile() {
  // Removed before the member closes it, while the lock still says whose file this is.
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace pellmoor::platform

#endif
