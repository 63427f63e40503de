#include "creator_list/creator_csv.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <system_error>

#include "app_version/app_version.h"
#include "creator_list/csv_reader.h"
#include "creator_list/csv_writer.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process_exit.h"
#include "platform/unicode.h"

namespace pellmoor::creator_list {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Header keys that select each column; the first column whose key matches wins.
constexpr std::array<std::string_view, 3> USERNAME_KEYS = {"handle", "creator", "username"};
constexpr std::array<std::string_view, 6> LINK_KEYS = {"url",        "link",        "tiktokurl",
                                                       "profileurl", "linkaccount", "profilelink"};
constexpr std::array<std::string_view, 3> RESULT_KEYS = {"email", "emailaddress", "emailscraping"};
constexpr std::array<std::string_view, 1> BIO_LINK_KEYS = {"biolink"};
constexpr std::array<std::string_view, 1> EMAIL_SOURCE_KEYS = {"emailsource"};

template <std::size_t N>
std::optional<std::size_t> find_column(const std::vector<std::string>& keys,
                                       const std::array<std::string_view, N>& aliases) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (std::find(aliases.begin(), aliases.end(), keys[i]) != aliases.end()) return i;
  }
  return std::nullopt;
}

std::string profile_url(std::string_view username_cell) {
  std::string_view name = platform::trim_white_space(username_cell);
  if (name.empty()) return {};
  if (name.starts_with("http://") || name.starts_with("https://")) return std::string(name);
  if (name.starts_with('@')) name.remove_prefix(1);
  return std::string(app_version::PROFILE_URL_PREFIX) + std::string(name);
}

// The column that `aliases` selects, appended empty under `name` when missing.
template <std::size_t N>
std::size_t find_or_add_column(CreatorTable& table, const std::vector<std::string>& keys,
                               const std::array<std::string_view, N>& aliases, std::string_view name) {
  if (const std::optional<std::size_t> found = find_column(keys, aliases)) return *found;
  const std::size_t added = table.header.size();
  table.header.emplace_back(name);
  for (std::vector<std::string>& row : table.rows) {
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(added), std::string());
  }
  return added;
}

}  // namespace

std::string header_key(std::string_view name) {
  std::string key = platform::case_fold(name);
  std::erase_if(key, [](char c) { return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); });
  return key;
}

CsvRecords read_creator_records(const std::filesystem::path& path, platform::FileStamp* opened) {
  const std::string bytes = platform::read_file(path, {.max_bytes = MAX_CSV_BYTES,
                                                       .too_large_message = std::string(TOO_LARGE_MESSAGE),
                                                       .utf8 = true,
                                                       .opened = opened});
  std::string_view text = bytes;
  if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());

  CsvReader reader(text);
  std::optional<std::vector<std::string>> header = reader.next_record();
  if (!header || header->empty()) throw platform::ValidationError(std::string(NO_HEADER_MESSAGE));
  CsvRecords records{std::move(*header), {}};
  // Counted as the table will hold them, short rows and blank lines filled out to the header.
  const std::size_t width = records.header.size();
  std::uint64_t cells = width;
  while (std::optional<std::vector<std::string>> row = reader.next_record()) {
    cells += std::max(row->size(), width);
    if (cells > MAX_TABLE_CELLS) throw platform::ValidationError(std::string(TOO_MANY_CELLS_MESSAGE));
    records.rows.push_back(std::move(*row));
  }
  return records;
}

CreatorTable to_creator_table(CsvRecords records, const LoadOptions& options) {
  std::vector<std::string> keys;
  keys.reserve(records.header.size());
  for (const std::string& name : records.header) keys.push_back(header_key(name));
  const std::optional<std::size_t> username_index = find_column(keys, USERNAME_KEYS);
  const std::optional<std::size_t> link_index = find_column(keys, LINK_KEYS);
  if (!username_index && !link_index) throw platform::ValidationError(std::string(NO_LINK_COLUMN_MESSAGE));

  CreatorTable table{std::move(records.header), std::move(records.rows), 0, 0};
  const std::size_t width = table.header.size();
  for (std::vector<std::string>& row : table.rows) {
    if (row.size() < width) row.resize(width);
  }
  // An added column's cell goes right after the header's width, under its
  // name, also in a row with surplus cells: those keep their order after it.
  if (link_index) {
    table.link_index = *link_index;
  } else {
    table.link_index = table.header.size();
    table.header.emplace_back(PROFILE_URL_HEADER);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      std::vector<std::string>& row = table.rows[i];
      std::string link = profile_url(row[*username_index]);
      // The prefix can take a name that was within the limit past it, and the
      // saved file would then never load again.
      if (platform::code_point_length(link) > CsvReader::FIELD_LIMIT) {
        throw platform::CsvSyntaxError("field larger than field limit (" +
                                       std::to_string(CsvReader::FIELD_LIMIT) +
                                       ") in the Profile_URL built for row " + std::to_string(i + 2));
      }
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(table.link_index), std::move(link));
    }
  }
  table.email_index = find_or_add_column(table, keys, RESULT_KEYS, EMAIL_HEADER);
  if (options.bio_link_columns) {
    table.bio_link_index = find_or_add_column(table, keys, BIO_LINK_KEYS, BIO_LINK_HEADER);
    table.email_source_index = find_or_add_column(table, keys, EMAIL_SOURCE_KEYS, EMAIL_SOURCE_HEADER);
  }
  return table;
}

CreatorTable load_creator_csv(const std::filesystem::path& path, const LoadOptions& options,
                              platform::FileStamp* opened) {
  return platform::within_operation("load_creator_csv", [&] {
    try {
      return to_creator_table(read_creator_records(path, opened), options);
    } catch (const std::bad_alloc&) {
      // What was read is freed by now, which leaves room for the error.
      throw platform::MemoryError(std::string(OUT_OF_MEMORY_MESSAGE));
    }
  });
}

platform::FileStamp save_creator_csv(const std::filesystem::path& path,
                                     const std::vector<std::string>& header,
                                     const std::vector<std::vector<std::string>>& rows) {
  return save_creator_csv(path, CsvDocument(header, rows));
}

platform::FileStamp save_creator_csv(const std::filesystem::path& path, const CsvDocument& document,
                                     const std::optional<platform::FileStamp>& unchanged_since) {
  return platform::within_operation("save_creator_csv", [&] {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(path, error);
    if (error) throw platform::IoError(error, platform::path_text(path));
    // Ending the process waits for this save, so no temporary file is left behind by a close.
    const platform::SaveInProgress in_progress;
    // Those of saves whose process was killed; this folder is the only place they can pile up.
    platform::TemporaryFile::remove_leftovers(target.parent_path(), TEMPORARY_FILE_PREFIX,
                                              TEMPORARY_FILE_SUFFIX);
    // In the target's own directory, so the rename never crosses file systems.
    platform::TemporaryFile file(target.parent_path(), TEMPORARY_FILE_PREFIX, TEMPORARY_FILE_SUFFIX);
    file.write(document.text());
    return file.replace(target, unchanged_since);
  });
}

}  // namespace pellmoor::creator_list
