#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/unicode.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/mount.h>
#include <sys/param.h>
#else
#include <sys/vfs.h>
#endif
#endif

namespace pellmoor::platform {
namespace {

// Stays below every system's limit for a single read or write call.
constexpr std::size_t MAX_CHUNK = std::size_t{1} << 30;
constexpr int NAME_ATTEMPTS = 100;
constexpr std::string_view NAME_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t RANDOM_PART_LENGTH = 12;

#ifdef _WIN32
constexpr std::int64_t FILE_TIME_UNITS_PER_SECOND = 10'000'000;  // FILETIME counts 100 ns
#else
constexpr std::int64_t FILE_TIME_UNITS_PER_SECOND = 1'000'000'000;
#endif
// FAT's; every other file system keeps finer times.
constexpr std::int64_t COARSEST_FILE_TICK = 2 * FILE_TIME_UNITS_PER_SECOND;

std::string random_name_part() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, NAME_ALPHABET.size() - 1);
  std::string part(RANDOM_PART_LENGTH, ' ');
  for (char& c : part) c = NAME_ALPHABET[pick(generator)];
  return part;
}

// Exactly the names a TemporaryFile with this prefix and suffix gets.
bool is_temporary_name(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() != prefix.size() + RANDOM_PART_LENGTH + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  return std::ranges::all_of(name.substr(prefix.size(), RANDOM_PART_LENGTH),
                             [](char c) { return NAME_ALPHABET.find(c) != std::string_view::npos; });
}

// Removes the regular file at `path` when no writer holds its lock.
void remove_if_unlocked(const std::filesystem::path& path) noexcept;

// True when the folder lies on a file system that other machines share.
bool is_on_network_file_system(const std::filesystem::path& directory) noexcept;

// Reads in steps of this size, so an invalid byte early in a large file stops
// the read before the rest of it is read, or even given memory.
constexpr std::size_t READ_STEP = std::size_t{1} << 20;

std::string hex_byte(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The checks that read_file makes while the bytes come in.
class ReadChecks {
 public:
  explicit ReadChecks(const ReadOptions& options) : options_(options) {}

  void check_size(std::uint64_t size) const {
    if (size > options_.max_bytes) throw ValidationError(options_.too_large_message);
  }

  // After each read: `content` holds every byte so far, `at_end` once the file is done.
  void check_content(std::string_view content, bool at_end) {
    check_size(content.size());
    if (!options_.utf8) return;
    const std::size_t bad = find_invalid_utf8(content.substr(checked_));
    if (bad == std::string_view::npos) {
      checked_ = content.size();
      return;
    }
    const std::size_t offset = checked_ + bad;
    // A character may be cut at the end of what has come so far: looked at again with the next bytes.
    if (!at_end && content.size() - offset < 4) {
      checked_ = offset;
      return;
    }
    throw DecodingError("The file is not valid UTF-8 text: byte " +
                        hex_byte(static_cast<unsigned char>(content[offset])) + " at byte offset " +
                        std::to_string(offset) + " cannot be decoded.");
  }

 private:
  const ReadOptions& options_;
  std::size_t checked_ = 0;
};

// Grows `content` for the next read. The first read takes at most
// READ_STEP, so a file that fails its checks at once is given up on before
// the rest of it is given memory; the second step takes the size the file
// claims, which the size check has bounded, as growing towards it by
// doubling would copy a large file several times over. A file that grows
// while it is read doubles from there.
void make_room(std::string& content, std::size_t used, std::uint64_t expected_size) {
  if (used < content.size()) return;
  // One byte beyond the expected size, so reading a file of that size takes no second allocation to see its
  // end.
  const std::uint64_t wanted = expected_size + 1;
  if (content.empty()) {
    content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, READ_STEP)));
  } else {
    content.resize(used < wanted ? static_cast<std::size_t>(wanted)
                                 : std::max(content.size() * 2, READ_STEP));
  }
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

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  release();
}

bool FileLock::held() const noexcept {
  return handle_ != -1;
}

void TemporaryFile::remove_leftovers(const std::filesystem::path& directory, std::string_view prefix,
                                     std::string_view suffix) noexcept {
  remove_leftovers(directory, prefix, suffix,
                   is_on_network_file_system(directory) ? NETWORK_LEFTOVER_AGE : std::chrono::seconds(0));
}

void TemporaryFile::remove_leftovers(const std::filesystem::path& directory, std::string_view prefix,
                                     std::string_view suffix, std::chrono::seconds min_age) noexcept {
  try {
    const std::int64_t modified_before = file_clock_now() - min_age.count() * FILE_TIME_UNITS_PER_SECOND;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
      if (!is_temporary_name(path_text(entry->path().filename()), prefix, suffix)) continue;
      std::error_code ignored;
      if (entry->symlink_status(ignored).type() != std::filesystem::file_type::regular) continue;
      if (min_age.count() > 0) {
        const std::optional<FileStamp> stamp = file_stamp(entry->path());
        if (!stamp || stamp->modified >= modified_before) continue;
      }
      remove_if_unlocked(entry->path());
    }
  } catch (...) {
    // Only memory can run out here; the leftovers then wait for the next save.
  }
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

void create_directories(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw IoError(error, path_text(folder));
}

std::uint64_t content_hash(std::string_view bytes) noexcept {
  return std::hash<std::string_view>{}(bytes);
}

bool is_unchanged(const std::filesystem::path& path, const FileVersion& version) {
  if (file_stamp(path) != version.stamp) return false;
  // Any later change would have moved a modification time this old.
  if (version.stamp.modified < version.seen_at - COARSEST_FILE_TICK) return true;
  return content_hash(read_file(path)) == version.content_hash;
}

#ifdef _WIN32

namespace {

std::uint64_t combine(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32U) | low;
}

FileStamp stamp_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, combine(info.nFileIndexHigh, info.nFileIndexLow),
          combine(info.nFileSizeHigh, info.nFileSizeLow),
          static_cast<std::int64_t>(
              combine(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

std::optional<FileStamp> handle_stamp(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return stamp_of(info);
}

}  // namespace

std::int64_t file_clock_now() noexcept {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>(combine(now.dwHighDateTime, now.dwLowDateTime));
}

bool is_read_only(const std::filesystem::path& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) noexcept {
  // No access asked for: only the file's information is read, whoever holds it
  // open. Backup semantics let a folder be opened too.
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileStamp> stamp = handle_stamp(file);
  CloseHandle(file);
  return stamp;
}

std::string read_file(const std::filesystem::path& path, const ReadOptions& options) {
  // Sharing delete access lets a save rename over a file that is being read.
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw IoError(last_error(), path_text(path));
  struct Closer {
    HANDLE file;
    ~Closer() { CloseHandle(file); }
  } closer{file};
  // Pipes and devices could keep the read waiting for ever.
  if (GetFileType(file) != FILE_TYPE_DISK)
    throw ValidationError("Not a regular file: " + quoted_literal(path_text(path)));
  ReadChecks checks(options);
  BY_HANDLE_FILE_INFORMATION info{};
  std::uint64_t expected_size = 0;
  if (GetFileInformationByHandle(file, &info)) {
    if (options.opened != nullptr) *options.opened = {stamp_of(info), file_clock_now(), 0};
    expected_size = combine(info.nFileSizeHigh, info.nFileSizeLow);
    checks.check_size(expected_size);
  }
  std::string content;
  std::size_t used = 0;
  for (;;) {
    make_room(content, used, expected_size);
    DWORD count = 0;
    if (!ReadFile(file, content.data() + used, static_cast<DWORD>(std::min(content.size() - used, READ_STEP)),
                  &count, nullptr)) {
      throw IoError(last_error(), path_text(path));
    }
    used += count;
    checks.check_content(std::string_view(content.data(), used), count == 0);
    if (count == 0) break;
  }
  content.resize(used);
  if (options.opened != nullptr) options.opened->content_hash = content_hash(content);
  return content;
}

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw IoError(last_error(), path_text(path));
  OVERLAPPED first_byte{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte)) {
    const int error = last_error();
    CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION) return std::nullopt;
    throw IoError(error, path_text(path));
  }
  FileLock lock;
  lock.handle_ = reinterpret_cast<std::intptr_t>(file);
  return lock;
}

void FileLock::release() noexcept {
  if (handle_ == -1) return;
  OVERLAPPED first_byte{};
  // Unlocked explicitly: the system may release the lock of a closed handle only later.
  UnlockFileEx(as_handle(handle_), 0, 1, 0, &first_byte);
  CloseHandle(as_handle(handle_));
  handle_ = -1;
}

namespace {

// A writer opens its file without sharing, so the delete fails while it lives.
void remove_if_unlocked(const std::filesystem::path& path) noexcept {
  DeleteFileW(path.c_str());
}

bool is_on_network_file_system(const std::filesystem::path& directory) noexcept {
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(directory.c_str(), root, MAX_PATH + 1)) return false;
  return GetDriveTypeW(root) == DRIVE_REMOTE;
}

// Renames through the open handle, so the file is never closed and unlocked
// under its temporary name. 0, or the error when the system refuses.
DWORD rename_open_file(HANDLE file, const std::filesystem::path& target) {
  std::error_code error;
  const std::wstring name = std::filesystem::absolute(target, error).wstring();
  if (error) return ERROR_INVALID_NAME;
  // Zeroed, so the flag bits that newer systems read next to ReplaceIfExists are clear.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), info->FileNameLength);
  if (SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0)
    return 0;
  return GetLastError();
}

// A spreadsheet, a virus scanner or a sync client that has the target open.
bool is_held_by_another_program(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Such programs mostly let go within moments: the replace is tried again meanwhile.
constexpr auto REPLACE_PATIENCE = std::chrono::seconds(2);
constexpr DWORD REPLACE_RETRY_PAUSE_MS = 50;

// Runs `attempt` (0 or an error) until it succeeds, fails for another reason,
// or REPLACE_PATIENCE has passed; returns its last result.
template <typename Attempt>
DWORD with_patience(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + REPLACE_PATIENCE;
  for (;;) {
    const DWORD error = attempt();
    if (error == 0 || !is_held_by_another_program(error) || std::chrono::steady_clock::now() >= deadline) {
      return error;
    }
    Sleep(REPLACE_RETRY_PAUSE_MS);
  }
}

// The system may set the write time as the handle closes, so the stamp is read
// again by name, and kept only when the name still leads to the written file.
FileStamp stamp_after_replace(const std::filesystem::path& target, const FileStamp& written) {
  const std::optional<FileStamp> now = file_stamp(target);
  return now && now->device == written.device && now->file == written.file ? *now : written;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::filesystem::path& directory, std::string_view prefix,
                             std::string_view suffix) {
  for (int attempt = 1;; ++attempt) {
    path_ = directory / (std::string(prefix) + random_name_part() + std::string(suffix));
    // No sharing at all: this is the lock that keeps remove_leftovers away, and
    // it holds from the moment the file exists.
    const HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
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

FileStamp TemporaryFile::replace(const std::filesystem::path& target,
                                 const std::optional<FileVersion>& unchanged_since) {
  if (!FlushFileBuffers(as_handle(handle_))) throw IoError(last_error(), path_text(path_));
  const std::optional<FileStamp> written = handle_stamp(as_handle(handle_));
  if (!written) throw IoError(last_error(), path_text(path_));
  // Looked at last, so a change has the least time to slip in before the rename.
  if (unchanged_since && !is_unchanged(target, *unchanged_since)) throw FileChangedError(path_text(target));
  DWORD error = with_patience([&] { return rename_open_file(as_handle(handle_), target); });
  if (error == 0) {
    moved_ = true;
    open_ = false;
    CloseHandle(as_handle(handle_));
    return stamp_after_replace(target, *written);
  }
  if (is_held_by_another_program(error)) throw FileInUseError(static_cast<int>(error), path_text(target));
  // The older way, by name after closing, has the same outcome and the same errors.
  open_ = false;
  if (!CloseHandle(as_handle(handle_))) throw IoError(last_error(), path_text(path_));
  error = with_patience([&]() -> DWORD {
    return MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
  });
  if (is_held_by_another_program(error)) throw FileInUseError(static_cast<int>(error), path_text(target));
  if (error != 0) throw IoError(static_cast<int>(error), path_text(target));
  moved_ = true;
  return stamp_after_replace(target, *written);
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
// Only a step beyond the replace, which has happened: a folder that cannot be
// opened (one the user may write but not read) or synced is passed over.
void flush_directory(const std::filesystem::path& directory) noexcept {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  flush_to_storage(fd);
  ::close(fd);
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

bool is_on_network_file_system(const std::filesystem::path& directory) noexcept {
  struct statfs status {};
  if (::statfs(directory.c_str(), &status) != 0) return false;
#ifdef __APPLE__
  return (status.f_flags & MNT_LOCAL) == 0;
#else
  // NFS, SMB and CIFS, FUSE (sshfs among them), 9P, Ceph, AFS, Coda.
  constexpr std::array<std::uint32_t, 10> NETWORK_TYPES = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42,
                                                           0x65735546, 0x01021997, 0x00C36400, 0x5346414F,
                                                           0x6B414653, 0x73757245};
  return std::ranges::find(NETWORK_TYPES, static_cast<std::uint32_t>(status.f_type)) != NETWORK_TYPES.end();
#endif
}

void remove_if_unlocked(const std::filesystem::path& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  // The name must still lead to the file that was locked: another save may
  // have removed it meanwhile, and a new file may have taken its name.
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

}  // namespace

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw IoError(errno, path_text(path));
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    throw IoError(error, path_text(path));
  }
  FileLock lock;
  lock.handle_ = fd;
  return lock;
}

void FileLock::release() noexcept {
  if (handle_ == -1) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

namespace {

FileStamp stamp_of(const struct stat& status) {
#ifdef __APPLE__
  const timespec modified = status.st_mtimespec;
#else
  const timespec modified = status.st_mtim;
#endif
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size),
          static_cast<std::int64_t>(modified.tv_sec) * FILE_TIME_UNITS_PER_SECOND + modified.tv_nsec};
}

}  // namespace

std::int64_t file_clock_now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * FILE_TIME_UNITS_PER_SECOND + now.tv_nsec;
}

bool is_read_only(const std::filesystem::path& path) noexcept {
  if (::access(path.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) noexcept {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return stamp_of(status);
}

std::string read_file(const std::filesystem::path& path, const ReadOptions& options) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw IoError(errno, path_text(path));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (fstat(fd, &status) != 0) throw IoError(errno, path_text(path));
  if (S_ISDIR(status.st_mode)) throw IoError(EISDIR, path_text(path));
  if (!S_ISREG(status.st_mode))
    throw ValidationError("Not a regular file: " + quoted_literal(path_text(path)));
  if (options.opened != nullptr) *options.opened = {stamp_of(status), file_clock_now(), 0};
  ReadChecks checks(options);
  const auto expected_size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  checks.check_size(expected_size);

  std::string content;
  std::size_t used = 0;
  for (;;) {
    make_room(content, used, expected_size);
    const ssize_t count = ::read(fd, content.data() + used, std::min(content.size() - used, READ_STEP));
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

TemporaryFile::TemporaryFile(const std::filesystem::path& directory, std::string_view prefix,
                             std::string_view suffix) {
  for (int attempt = 1;; ++attempt) {
    path_ = directory / (std::string(prefix) + random_name_part() + std::string(suffix));
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST || attempt == NAME_ATTEMPTS) throw IoError(errno, path_text(path_));
      continue;
    }
    if (claim_new_file(fd)) {
      handle_ = fd;
      open_ = true;
      return;
    }
    ::close(fd);
    if (attempt == NAME_ATTEMPTS) throw IoError(EAGAIN, path_text(path_));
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

FileStamp TemporaryFile::replace(const std::filesystem::path& target,
                                 const std::optional<FileVersion>& unchanged_since) {
  const int fd = static_cast<int>(handle_);
  if (const int error = flush_to_storage(fd); error != 0) throw IoError(error, path_text(path_));
  // Taken from the open file, so no other program's change after the rename can pass for ours.
  struct stat written {};
  if (fstat(fd, &written) != 0) throw IoError(errno, path_text(path_));
  // Looked at last, so a change has the least time to slip in before the rename.
  if (unchanged_since && !is_unchanged(target, *unchanged_since)) throw FileChangedError(path_text(target));
  // Renamed while still open and locked: closed first, it could pass for a
  // leftover and be removed by another save into this folder.
  if (std::rename(path_.c_str(), target.c_str()) != 0) throw IoError(errno, path_text(target));
  moved_ = true;
  open_ = false;
  // The content is on stable storage already, so a late close error loses nothing.
  ::close(fd);
  flush_directory(path_.has_parent_path() ? path_.parent_path() : std::filesystem::path("."));
  return stamp_of(written);
}

TemporaryFile::~TemporaryFile() {
  // Removed before closing, while the lock still says whose file this is.
  if (!moved_) ::unlink(path_.c_str());
  if (open_) ::close(static_cast<int>(handle_));
}

#endif

}  // namespace pellmoor::platform
