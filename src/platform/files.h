#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::platform {

// The path as UTF-8 text, the way messages show it.
std::string path_text(const std::filesystem::path& path);

// The whole file, bytes as stored. Throws IoError naming the path.
std::string read_file(const std::filesystem::path& path);

// Creates the folder and any missing parents; an existing folder is no error.
// Throws IoError naming the path that could not be made.
void create_directories(const std::filesystem::path& folder);

// Appends bytes at the end of the file, creating it when missing. Throws IoError.
void append_to_file(const std::filesystem::path& path, std::string_view bytes);

// An exclusive advisory lock on a file, held while the object lives (flock on
// POSIX, LockFileEx on Windows). Other processes and other opens in this one
// are kept out; the file itself is left in place when the lock goes.
class FileLock {
 public:
  FileLock() noexcept = default;  // holds nothing
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;

  // Opens `path`, creating it when missing, and locks it without waiting: no
  // value when someone else holds the lock. Throws IoError.
  static std::optional<FileLock> try_lock(const std::filesystem::path& path);

  bool held() const noexcept;
  void release() noexcept;

 private:
  std::intptr_t handle_ = -1;  // file descriptor, or HANDLE on Windows
};

// A new file in `directory`, named prefix + random part + suffix and created
// exclusively, so an existing file is never opened; on POSIX only its owner may
// read and write it. Unless it has replaced a target, it is closed and removed
// when the object goes away, so a failed write leaves nothing behind.
//
// While it is open it is locked (flock on POSIX, no sharing on Windows), so
// that remove_leftovers tells it from the file of a save whose process died.
class TemporaryFile {
 public:
  TemporaryFile(const std::filesystem::path& directory, std::string_view prefix, std::string_view suffix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  void write(std::string_view bytes);

  // Called once, as the last use. Forces the content to stable storage and
  // renames the file over `target` in one step while it is still locked (a
  // missing target is created), then closes it and, on POSIX, forces the
  // directory entry too. Until the rename the target is untouched; a failure
  // to force the directory is reported after the target was replaced.
  void replace(const std::filesystem::path& target);

  // Removes the files in `directory` that a TemporaryFile with this prefix and
  // suffix would be named, are regular files and are not locked: those of
  // writers that were killed. Anything else is left alone; it never throws.
  static void remove_leftovers(const std::filesystem::path& directory, std::string_view prefix,
                               std::string_view suffix) noexcept;

 private:
  std::filesystem::path path_;
  std::intptr_t handle_ = -1;  // file descriptor, or HANDLE on Windows
  bool open_ = false;
  bool moved_ = false;
};

}  // namespace pellmoor::platform
