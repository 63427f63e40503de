#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace pellmoor::creator_list {

inline constexpr std::string_view RUN_LOCKED_REFUSAL = "[!] Another run is already working on this CSV.";

// The claim of one run on one creator CSV, across windows and processes,
// held while the object lives. Its lock file lies in a folder of the caller's
// choosing, named after the CSV's canonical path: a lock on the CSV itself
// would be lost with the first save, which puts a new file in its place, and
// a file beside it would litter the user's folder. Lock files stay in place;
// removing one could let two runs hold "the" lock at once.
class RunLock {
 public:
  RunLock() noexcept = default;  // holds nothing

  // Takes the lock for the existing file `csv_path`, creating `lock_folder`
  // when missing; no value while another run holds it. Throws
  // platform::IoError when the CSV's path or the lock file cannot be had.
  static std::optional<RunLock> try_acquire(const std::filesystem::path& csv_path,
                                            const std::filesystem::path& lock_folder);

  bool held() const noexcept { return lock_.held(); }
  void release() noexcept { lock_.release(); }

 private:
  explicit RunLock(platform::FileLock lock) noexcept : lock_(std::move(lock)) {}

  platform::FileLock lock_;
};

// The lock file of a CSV: a hash of its canonical path, in hexadecimal, and ".lock".
std::filesystem::path run_lock_path(const std::filesystem::path& csv_path,
                                    const std::filesystem::path& lock_folder);

}  // namespace pellmoor::creator_list
