#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pellmoor::platform {

// The path as UTF-8 text, the way messages show it.
std::string path_text(const std::filesystem::path& path);

// A path from UTF-8 text, such as an environment variable's value.
std::filesystem::path path_from_utf8(std::string_view text);

// Which file a path leads to (device and inode, or volume and file ID on
// Windows), with its size and modification time. Another program that writes
// the file, or puts another file in its place, changes it.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's own units

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file or folder that `path` leads to; no value when there is none.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path) noexcept;

// What a writer last knew of a file: its stamp, when the stamp was taken, and
// a hash of the bytes read or written then. Where file times are coarse (FAT
// keeps 2 s, HFS+ and ext4 with small inodes 1 s), another program's edit of
// the same size within the same tick leaves the stamp as it was; the bytes
// then tell.
struct FileVersion {
  FileStamp stamp;
  std::int64_t seen_at = 0;  // the system's clock, in the units of FileStamp::modified
  std::uint64_t content_hash = 0;
};

// The system's clock in the units of FileStamp::modified.
std::int64_t file_clock_now() noexcept;

// A hash of the bytes, for comparing two versions of a file within one process.
std::uint64_t content_hash(std::string_view bytes) noexcept;

// True while the file at `path` is still `version`: it has the same stamp, and
// when it was modified within a coarse tick of the moment the version was
// seen, the same bytes. Throws IoError when the file cannot be read for that.
bool is_unchanged(const std::filesystem::path& path, const FileVersion& version);

struct ReadOptions {
  // A file that holds more bytes, or grows past them while it is read, is
  // refused with a ValidationError carrying `too_large_message`.
  std::uint64_t max_bytes = UINT64_MAX;
  std::string too_large_message{};
  // Refuses the file at its first byte that is not valid UTF-8, while reading,
  // with a DecodingError that gives the byte and its offset.
  bool utf8 = false;
  // When set, receives the version of the file as it was opened and read.
  FileVersion* opened = nullptr;
};

// The whole file, bytes as stored. Only a regular file is read: a pipe or a
// device is refused before anything could block (ValidationError), a folder
// with IoError. Throws IoError naming the path.
std::string read_file(const std::filesystem::path& path, const ReadOptions& options = {});

// True when the user may not write to the file: access(W_OK) refuses it on
// POSIX, it carries the read-only attribute on Windows. A missing file is not
// read-only.
bool is_read_only(const std::filesystem::path& path) noexcept;

// False when the user may not create files in the folder (its permissions, or
// a read-only volume). Any other doubt, a missing folder included, is left
// to the write that follows to report.
bool allows_new_files(const std::filesystem::path& folder) noexcept;

// Creates the folder and any missing parents; an existing folder is no error.
// Throws IoError naming the path that could not be made.
void create_directories(const std::filesystem::path& folder);

// Appends bytes at the end of the file, creating it when missing. Throws IoError.
void append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Owns an open file, a descriptor on POSIX or a HANDLE on Windows, and closes
// it when it goes.
class UniqueFile {
 public:
  UniqueFile() noexcept = default;  // owns nothing
  explicit UniqueFile(std::intptr_t native) noexcept : native_(native) {}
  ~UniqueFile() { close(); }
  UniqueFile(UniqueFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
  UniqueFile& operator=(UniqueFile&& other) noexcept {
    if (this != &other) {
      close();
      native_ = std::exchange(other.native_, -1);
    }
    return *this;
  }

  bool is_open() const noexcept { return native_ != -1; }
  std::intptr_t native() const noexcept { return native_; }

  // Closes the file now, if open. False when the system reports an error,
  // which errno or GetLastError then holds; the file is closed either way.
  bool close() noexcept;

 private:
  std::intptr_t native_ = -1;  // -1 is also Windows' INVALID_HANDLE_VALUE
};

// An exclusive advisory lock on a file, held while the object lives (flock on
// POSIX, LockFileEx on Windows). Other processes and other opens in this one
// are kept out; the file itself is left in place when the lock goes.
class FileLock {
 public:
  FileLock() noexcept = default;  // holds nothing
  ~FileLock() { release(); }
  FileLock(FileLock&& other) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      release();
      file_ = std::move(other.file_);
    }
    return *this;
  }

  // Opens `path`, creating it when missing, and locks it without waiting: no
  // value when someone else holds the lock. Throws IoError.
  static std::optional<FileLock> try_lock(const std::filesystem::path& path);

  bool held() const noexcept { return file_.is_open(); }
  void release() noexcept;

 private:
  explicit FileLock(UniqueFile file) noexcept : file_(std::move(file)) {}

  UniqueFile file_;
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

  // Empty once the file has replaced its target.
  const std::filesystem::path& path() const noexcept { return path_; }

  void write(std::string_view bytes);

  // Called once, as the last use. Forces the content to stable storage and
  // renames the file over `target` in one step while it is still locked (a
  // missing target is created), then closes it and, on POSIX, forces the
  // directory entry too when the folder can be opened; the rename has
  // happened by then, so that step never fails the call. Until the rename the
  // target is untouched. Returns the stamp of the replaced target.
  //
  // With `unchanged_since`, the target must still be that version (see
  // is_unchanged): when another program changed, replaced or removed it,
  // nothing is renamed and FileChangedError is thrown. On Windows a target that another program holds
  // open is tried again for up to two seconds, then FileInUseError is thrown.
  FileStamp replace(const std::filesystem::path& target,
                    const std::optional<FileVersion>& unchanged_since = std::nullopt);

  // Removes the files in `directory` that a TemporaryFile with this prefix and
  // suffix would be named, are regular files and are not locked: those of
  // writers that were killed. Anything else is left alone; it never throws.
  // On a network file system, where locks may be seen by this machine only,
  // another machine's save in progress looks unlocked: there files modified
  // less than NETWORK_LEFTOVER_AGE ago stay too.
  static void remove_leftovers(const std::filesystem::path& directory, std::string_view prefix,
                               std::string_view suffix) noexcept;

  // The same, keeping every file modified less than `min_age` ago.
  static void remove_leftovers(const std::filesystem::path& directory, std::string_view prefix,
                               std::string_view suffix, std::chrono::seconds min_age) noexcept;

  static constexpr std::chrono::seconds NETWORK_LEFTOVER_AGE{600};

 private:
  std::filesystem::path path_;
  UniqueFile file_;
};

}  // namespace pellmoor::platform
