/*
 * Claims a CSV for one run by locking two files whose names are derived from it. run_lock_paths
 * resolves the path and hashes two keys into names, try_acquire locks both and hands them to a
 * RunLock, and release gives them up. Processes exclude each other only if they use the same lock
 * folder and derive the same names, so changing a key's text or the hash would let differing
 * builds work on one CSV at once.
 */
#include "creator_list/run_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/errors.h"
#include "platform/unicode.h"

namespace pellmoor::creator_list {
namespace {

// 64-bit FNV-1a: stable across builds and systems, which a lock name must be.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xC3 would otherwise widen with its upper bits set and
    // give another hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::filesystem::path lock_file(const std::filesystem::path& lock_folder, const std::string& key) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(fnv1a(key)));
  return lock_folder / name;
}

platform::FileStamp identity_of(const std::filesystem::path& path) {
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
  if (!stamp) throw platform::IoError(ENOENT, platform::path_text(path));
  return *stamp;
}

std::string identity_key(std::string_view kind, const platform::FileStamp& stamp) {
  return std::string(kind) + ':' + std::to_string(stamp.device) + ':' + std::to_string(stamp.file);
}

// The names that lead to one file on the systems whose folders ignore case by default.
std::string name_key(const std::filesystem::path& name) {
#if defined(_WIN32) || defined(__APPLE__)
  return platform::case_fold(platform::path_text(name));
#else
  return platform::path_text(name);
#endif
}

}  // namespace

RunLockPaths run_lock_paths(const std::filesystem::path& csv_path, const std::filesystem::path& lock_folder) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(csv_path, error);
  if (error) throw platform::IoError(error, platform::path_text(csv_path));
  const platform::FileStamp folder = identity_of(canonical.parent_path());
  const platform::FileStamp file = identity_of(canonical);
  // A folder with device 5 and file 12 holding list.csv gives the key "entry:5:12:list.csv".
  return {lock_file(lock_folder, identity_key("entry", folder) + ':' + name_key(canonical.filename())),
          lock_file(lock_folder, identity_key("file", file))};
}

std::optional<RunLock> RunLock::try_acquire(const std::filesystem::path& csv_path,
                                            const std::filesystem::path& lock_folder) {
  const RunLockPaths paths = run_lock_paths(csv_path, lock_folder);
  // After the paths are derived, so a missing CSV throws before a folder is made, and before the
  // locks, whose files lie in it.
  platform::create_directories(lock_folder);
  std::optional<platform::FileLock> entry = platform::FileLock::try_lock(paths.entry);
  if (!entry) return std::nullopt;
  // Two hard links with different names pass the first lock separately and meet at this one.
  std::optional<platform::FileLock> file = platform::FileLock::try_lock(paths.file);
  if (!file) return std::nullopt;
  return RunLock(std::move(*entry), std::move(*file));
}

void RunLock::release() noexcept {
  // entry_ goes last because held() asks it alone.
  file_.release();
  entry_.release();
}

}  // namespace pellmoor::creator_list
