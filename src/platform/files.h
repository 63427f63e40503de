#pragma once

#include <cstdint>
#include <filesystem>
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

// A new file in `directory`, named prefix + random part + suffix and created
// exclusively, so an existing file is never opened; on POSIX only its owner may
// read and write it. Unless it has replaced a target, it is closed and removed
// when the object goes away, so a failed write leaves nothing behind.
class TemporaryFile {
 public:
  TemporaryFile(const std::filesystem::path& directory, std::string_view prefix, std::string_view suffix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  void write(std::string_view bytes);

  // Called once, as the last use. Forces the content to stable storage, closes the file and renames it over
  // `target` in one step (a missing target is created), then, on POSIX, forces
  // the directory entry too. Until the rename the target is untouched; a
  // failure to force the directory is reported after the target was replaced.
  void replace(const std::filesystem::path& target);

 private:
  std::filesystem::path path_;
  std::intptr_t handle_ = -1;  // file descriptor, or HANDLE on Windows
  bool open_ = false;
  bool moved_ = false;
};

}  // namespace pellmoor::platform
