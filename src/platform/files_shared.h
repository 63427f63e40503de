#pragma once

// What the POSIX and the Windows halves of platform/files share; not part of
// the module's contract.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pellmoor::platform::detail {

// Stays below every system's limit for a single read or write call.
inline constexpr std::size_t MAX_CHUNK = std::size_t{1} << 30;
// Attempts at a free random name for a temporary file.
inline constexpr int NAME_ATTEMPTS = 100;
// Reads in steps of this size, so an invalid byte early in a large file stops
// the read before the rest of it is read, or even given memory.
inline constexpr std::size_t READ_STEP = std::size_t{1} << 20;

#ifdef _WIN32
inline constexpr std::int64_t FILE_TIME_UNITS_PER_SECOND = 10'000'000;  // FILETIME counts 100 ns
#else
inline constexpr std::int64_t FILE_TIME_UNITS_PER_SECOND = 1'000'000'000;
#endif

// A temporary file's name: prefix, a fresh random part, suffix.
std::string temporary_name(std::string_view prefix, std::string_view suffix);

// The checks that read_file makes while the bytes come in.
class ReadChecks {
 public:
  explicit ReadChecks(const ReadOptions& options) : options_(options) {}

  void check_size(std::uint64_t size) const;

  // After each read: `content` holds every byte so far, `at_end` once the file is done.
  void check_content(std::string_view content, bool at_end);

 private:
  const ReadOptions& options_;
  std::size_t checked_ = 0;
};

// Grows `content` for the next read of a file expected to hold `expected_size` bytes.
void make_room(std::string& content, std::size_t used, std::uint64_t expected_size);

// Each system's own: removes the regular file at `path` when no writer holds
// its lock, and tells whether a folder lies on a file system that other
// machines share.
void remove_if_unlocked(const std::filesystem::path& path) noexcept;
bool is_on_network_file_system(const std::filesystem::path& directory) noexcept;

}  // namespace pellmoor::platform::detail
