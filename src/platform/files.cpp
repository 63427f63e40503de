#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include "platform/errors.h"
#include "platform/files_shared.h"
#include "platform/unicode.h"

namespace pellmoor::platform {
namespace detail {
namespace {

constexpr std::string_view NAME_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t RANDOM_PART_LENGTH = 12;

// Exactly the names a TemporaryFile with this prefix and suffix gets.
bool is_temporary_name(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() != prefix.size() + RANDOM_PART_LENGTH + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  return std::ranges::all_of(name.substr(prefix.size(), RANDOM_PART_LENGTH),
                             [](char c) { return NAME_ALPHABET.find(c) != std::string_view::npos; });
}

std::string hex_byte(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

std::string temporary_name(std::string_view prefix, std::string_view suffix) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, NAME_ALPHABET.size() - 1);
  std::string name(prefix);
  for (std::size_t i = 0; i < RANDOM_PART_LENGTH; ++i) name += NAME_ALPHABET[pick(generator)];
  name += suffix;
  return name;
}

void ReadChecks::check_size(std::uint64_t size) const {
  if (size > options_.max_bytes) throw ValidationError(options_.too_large_message);
}

void ReadChecks::check_content(std::string_view content, bool at_end) {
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

// The first read takes at most READ_STEP, so a file that fails its checks at
// once is given up on before the rest of it is given memory; the second step
// takes the size the file claims, which the size check has bounded, as
// growing towards it by doubling would copy a large file several times over.
// A file that grows while it is read doubles from there.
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

}  // namespace detail

namespace {

// FAT's; every other file system keeps finer times.
constexpr std::int64_t COARSEST_FILE_TICK = 2 * detail::FILE_TIME_UNITS_PER_SECOND;

}  // namespace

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

void TemporaryFile::remove_leftovers(const std::filesystem::path& directory, std::string_view prefix,
                                     std::string_view suffix) noexcept {
  remove_leftovers(
      directory, prefix, suffix,
      detail::is_on_network_file_system(directory) ? NETWORK_LEFTOVER_AGE : std::chrono::seconds(0));
}

void TemporaryFile::remove_leftovers(const std::filesystem::path& directory, std::string_view prefix,
                                     std::string_view suffix, std::chrono::seconds min_age) noexcept {
  try {
    const std::int64_t modified_before =
        file_clock_now() - min_age.count() * detail::FILE_TIME_UNITS_PER_SECOND;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
      if (!detail::is_temporary_name(path_text(entry->path().filename()), prefix, suffix)) continue;
      std::error_code ignored;
      if (entry->symlink_status(ignored).type() != std::filesystem::file_type::regular) continue;
      if (min_age.count() > 0) {
        const std::optional<FileStamp> stamp = file_stamp(entry->path());
        if (!stamp || stamp->modified >= modified_before) continue;
      }
      detail::remove_if_unlocked(entry->path());
    }
  } catch (...) {
    // Only memory can run out here; the leftovers then wait for the next save.
  }
}

}  // namespace pellmoor::platform
