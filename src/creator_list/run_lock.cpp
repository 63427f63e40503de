#include "creator_list/run_lock.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/errors.h"

namespace pellmoor::creator_list {
namespace {

// 64-bit FNV-1a: stable across builds and systems, which a lock name must be.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::filesystem::path run_lock_path(const std::filesystem::path& csv_path,
                                    const std::filesystem::path& lock_folder) {
  std::error_code error;
  // Every spelling of the path and every symbolic link to the file gives one name.
  const std::filesystem::path canonical = std::filesystem::canonical(csv_path, error);
  if (error) throw platform::IoError(error, platform::path_text(csv_path));
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock",
                static_cast<unsigned long long>(fnv1a(platform::path_text(canonical))));
  return lock_folder / name;
}

std::optional<RunLock> RunLock::try_acquire(const std::filesystem::path& csv_path,
                                            const std::filesystem::path& lock_folder) {
  const std::filesystem::path lock_path = run_lock_path(csv_path, lock_folder);
  platform::create_directories(lock_folder);
  std::optional<platform::FileLock> lock = platform::FileLock::try_lock(lock_path);
  if (!lock) return std::nullopt;
  return RunLock(std::move(*lock));
}

}  // namespace pellmoor::creator_list
