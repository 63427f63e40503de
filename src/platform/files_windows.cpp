// The Windows half of platform/files.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/files_shared.h"
#include "platform/unicode.h"

namespace pellmoor::platform {
namespace {

HANDLE handle_of(const UniqueFile& file) {
  return reinterpret_cast<HANDLE>(file.native());
}

UniqueFile owned(HANDLE handle) {
  return UniqueFile(reinterpret_cast<std::intptr_t>(handle));
}

int last_error() {
  return static_cast<int>(GetLastError());
}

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

void write_all(HANDLE file, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    DWORD count = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), detail::MAX_CHUNK)), &count,
                   nullptr)) {
      throw IoError(last_error(), path_text(path));
    }
    bytes.remove_prefix(count);
  }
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

// Runs `attempt` (0 or an error) until it succeeds, fails for a reason that
// `passing` does not forgive, or REPLACE_PATIENCE has passed; returns its last result.
template <typename Attempt, typename Passing = bool (*)(DWORD)>
DWORD with_patience(Attempt attempt, Passing passing = is_held_by_another_program) {
  const auto deadline = std::chrono::steady_clock::now() + REPLACE_PATIENCE;
  for (;;) {
    const DWORD error = attempt();
    if (error == 0 || !passing(error) || std::chrono::steady_clock::now() >= deadline) return error;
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

namespace detail {

// A writer opens its file without sharing, so the delete fails while it lives.
void remove_if_unlocked(const std::filesystem::path& path) noexcept {
  DeleteFileW(path.c_str());
}

bool is_on_network_file_system(const std::filesystem::path& directory) noexcept {
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(directory.c_str(), root, MAX_PATH + 1)) return false;
  return GetDriveTypeW(root) == DRIVE_REMOTE;
}

}  // namespace detail

bool UniqueFile::close() noexcept {
  if (native_ == -1) return true;
  return CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, -1))) != 0;
}

std::int64_t file_clock_now() noexcept {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>(combine(now.dwHighDateTime, now.dwLowDateTime));
}

bool is_read_only(const std::filesystem::path& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool allows_new_files(const std::filesystem::path& folder) noexcept {
  // A folder's read-only attribute means nothing here and its ACL is hard to
  // judge, so a file is made there; it goes again with its handle.
  std::filesystem::path probe_path;
  try {
    probe_path = folder / detail::temporary_name("pellmoor-probe-", ".tmp");
  } catch (...) {
    return true;
  }
  const UniqueFile probe = owned(CreateFileW(probe_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (probe.is_open()) return true;
  const int error = last_error();
  return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) noexcept {
  // No access asked for: only the file's information is read, whoever holds it
  // open. Backup semantics let a folder be opened too.
  const UniqueFile file =
      owned(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.is_open()) return std::nullopt;
  return handle_stamp(handle_of(file));
}

std::string read_file(const std::filesystem::path& path, const ReadOptions& options) {
  // Sharing delete access lets a save rename over a file that is being read.
  // A save holds the file it put in place unshared until it closes it, a
  // moment after the rename: a read that meets it waits for that.
  UniqueFile file;
  const DWORD error = with_patience(
      [&]() -> DWORD {
        file = owned(CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.is_open() ? 0 : GetLastError();
      },
      [](DWORD refusal) { return refusal == ERROR_SHARING_VIOLATION; });
  if (error != 0) throw IoError(static_cast<int>(error), path_text(path));
  // Pipes and devices could keep the read waiting for ever.
  if (GetFileType(handle_of(file)) != FILE_TYPE_DISK)
    throw ValidationError("Not a regular file: " + quoted_literal(path_text(path)));
  detail::ReadChecks checks(options);
  BY_HANDLE_FILE_INFORMATION info{};
  std::uint64_t expected_size = 0;
  if (GetFileInformationByHandle(handle_of(file), &info)) {
    if (options.opened != nullptr) *options.opened = {stamp_of(info), file_clock_now(), 0};
    expected_size = combine(info.nFileSizeHigh, info.nFileSizeLow);
    checks.check_size(expected_size);
  }
  std::string content;
  std::size_t used = 0;
  for (;;) {
    detail::make_room(content, used, expected_size);
    DWORD count = 0;
    if (!ReadFile(handle_of(file), content.data() + used,
                  static_cast<DWORD>(std::min(content.size() - used, detail::READ_STEP)), &count, nullptr)) {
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

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFile file = owned(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_open()) throw IoError(last_error(), path_text(path));
  write_all(handle_of(file), bytes, path);
  if (!file.close()) throw IoError(last_error(), path_text(path));
}

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
  UniqueFile file = owned(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_open()) throw IoError(last_error(), path_text(path));
  OVERLAPPED first_byte{};
  if (!LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &first_byte)) {
    const int error = last_error();
    if (error == ERROR_LOCK_VIOLATION) return std::nullopt;
    throw IoError(error, path_text(path));
  }
  return FileLock(std::move(file));
}

void FileLock::release() noexcept {
  if (!file_.is_open()) return;
  OVERLAPPED first_byte{};
  // Unlocked explicitly: the system may release the lock of a closed handle only later.
  UnlockFileEx(handle_of(file_), 0, 1, 0, &first_byte);
  file_.close();
}

TemporaryFile::TemporaryFile(const std::filesystem::path& directory, std::string_view prefix,
                             std::string_view suffix) {
  for (int attempt = 1;; ++attempt) {
    path_ = directory / detail::temporary_name(prefix, suffix);
    // No sharing at all: this is the lock that keeps remove_leftovers away, and
    // it holds from the moment the file exists.
    file_ = owned(CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file_.is_open()) return;
    const int error = last_error();
    if (error != ERROR_FILE_EXISTS || attempt == detail::NAME_ATTEMPTS)
      throw IoError(error, path_text(path_));
  }
}

void TemporaryFile::write(std::string_view bytes) {
  write_all(handle_of(file_), bytes, path_);
}

FileStamp TemporaryFile::replace(const std::filesystem::path& target,
                                 const std::optional<FileVersion>& unchanged_since) {
  if (!FlushFileBuffers(handle_of(file_))) throw IoError(last_error(), path_text(path_));
  const std::optional<FileStamp> written = handle_stamp(handle_of(file_));
  if (!written) throw IoError(last_error(), path_text(path_));
  // Looked at last, so a change has the least time to slip in before the rename.
  if (unchanged_since && !is_unchanged(target, *unchanged_since)) throw FileChangedError(path_text(target));
  DWORD error = with_patience([&] { return rename_open_file(handle_of(file_), target); });
  if (error == 0) {
    path_.clear();
    file_.close();
    return stamp_after_replace(target, *written);
  }
  if (is_held_by_another_program(error)) throw FileInUseError(static_cast<int>(error), path_text(target));
  // The older way, by name after closing, has the same outcome and the same errors.
  if (!file_.close()) throw IoError(last_error(), path_text(path_));
  error = with_patience([&]() -> DWORD {
    return MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
  });
  if (is_held_by_another_program(error)) throw FileInUseError(static_cast<int>(error), path_text(target));
  if (error != 0) throw IoError(static_cast<int>(error), path_text(target));
  path_.clear();
  return stamp_after_replace(target, *written);
}

TemporaryFile::~TemporaryFile() {
  // Closed first: a file opened without sharing cannot be deleted while open.
  file_.close();
  if (!path_.empty()) DeleteFileW(path_.c_str());
}

}  // namespace pellmoor::platform

#endif
