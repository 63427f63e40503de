#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace pellmoor::creator_list {

inline constexpr std::string_view RUN_LOCKED_REFUSAL = "[!] Another run is already working on this CSV.";

// The two lock files of a CSV, in the lock folder. `file` is named after the
// file's identity (device and inode, or volume serial and file index), which
// every hard link to it shares; `entry` after its folder's identity and its
// name, which a save keeps though it puts a new file in the old one's place,
// and which every bind mount of the folder shares.
struct RunLockPaths {
  std::filesystem::path entry;
  std::filesystem::path file;
};

// The claim of one run on one creator CSV, across windows and processes,
// held while the object lives. Its lock files lie in a folder of the caller's
// choosing: a lock on the CSV itself would be lost with the first save, which
// puts a new file in its place, and a file beside it would litter the user's
// folder. Lock files stay in place; removing one could let two runs hold
// "the" lock at once.
class RunLock {
 public:
  RunLock() noexcept = default;  // holds nothing

  // Takes both locks for the existing file `csv_path`, creating `lock_folder`
  // when missing; no value while another run holds either. Throws
  // platform::IoError when the CSV's path or a lock file cannot be had.
  static std::optional<RunLock> try_acquire(const std::filesystem::path& csv_path,
                                            const std::filesystem::path& lock_folder);

  bool held() const noexcept { return entry_.held(); }
  void release() noexcept;

 private:
  RunLock(platform::FileLock entry, platform::FileLock file) noexcept
      : entry_(std::move(entry)), file_(std::move(file)) {}

  platform::FileLock entry_;
  platform::FileLock file_;
};

// Where the symbolic links of `csv_path` lead, then the identities that name
// its lock files: each a hash in hexadecimal and ".lock".
RunLockPaths run_lock_paths(const std::filesystem::path& csv_path, const std::filesystem::path& lock_folder);

}  // namespace pellmoor::creator_list
