#include "creator_list/spreadsheet_files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/ascii.h"
#include "platform/files.h"

namespace pellmoor::creator_list {
namespace {

constexpr std::array<std::string_view, 3> SPREADSHEET_EXTENSIONS = {".xlsx", ".xls", ".numbers"};
// .xlsx and .numbers are zip archives; .xls is an OLE2 compound file.
constexpr std::string_view ZIP_MAGIC = "PK\x03\x04";
constexpr std::string_view OLE2_MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// Enough for any header a creator list has; a longer first line is judged by this much.
constexpr std::size_t HEAD_BYTES = std::size_t{64} << 10U;

bool has_spreadsheet_extension(const std::filesystem::path& path) {
  const std::string extension = platform::ascii_lowercase(platform::path_text(path.extension()));
  return std::ranges::find(SPREADSHEET_EXTENSIONS, extension) != SPREADSHEET_EXTENSIONS.end();
}

// The file's first bytes; none when it cannot be read. Only a regular file is
// opened: a pipe could keep the read waiting.
std::string file_head(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::ifstream file(path, std::ios::binary);
  std::string head(HEAD_BYTES, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return head;
}

bool has_spreadsheet_magic(std::string_view head) {
  return head.starts_with(ZIP_MAGIC) || head.starts_with(OLE2_MAGIC);
}

std::string_view first_line(std::string_view head) {
  if (head.starts_with(UTF8_BOM)) head.remove_prefix(UTF8_BOM.size());
  return head.substr(0, head.find_first_of("\r\n"));
}

std::string_view hint_for(const platform::Error& error, const std::filesystem::path& path) {
  if (has_spreadsheet_extension(path)) return SPREADSHEET_FILE_HINT;
  const std::string head = file_head(path);
  if (has_spreadsheet_magic(head)) return SPREADSHEET_FILE_HINT;
  if (dynamic_cast<const platform::DecodingError*>(&error) != nullptr) return NOT_UTF8_HINT;
  const std::string_view header = first_line(head);
  if (header.find(';') != std::string_view::npos && header.find(',') == std::string_view::npos)
    return SEMICOLONS_HINT;
  return {};
}

}  // namespace

void add_load_hint(platform::Error& error, const std::filesystem::path& path) noexcept {
  try {
    const std::string_view hint = hint_for(error, path);
    if (!hint.empty()) error.add_hint(hint);
  } catch (...) {
    // Without its hint the error still says what went wrong.
  }
}

std::optional<std::filesystem::path> spreadsheet_lock_file(const std::filesystem::path& csv_path) {
#ifdef _WIN32
  static_cast<void>(csv_path);
  return std::nullopt;
#else
  const std::filesystem::path lock =
      csv_path.parent_path() / (".~lock." + platform::path_text(csv_path.filename()) + "#");
  std::error_code error;
  if (!std::filesystem::exists(lock, error)) return std::nullopt;
  return lock;
#endif
}

}  // namespace pellmoor::creator_list
