#include "creator_list/creator_csv.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <system_error>

#include "creator_list/csv_reader.h"
#include "creator_list/csv_writer.h"
#include "creator_list/email_domain_cell.h"
#include "creator_list/spreadsheet_files.h"
#include "platform/ascii.h"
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
constexpr std::array<std::string_view, 1> EMAIL_DOMAIN_KEYS = {"emaildomain"};

template <std::size_t N>
std::optional<std::size_t> find_column(const std::vector<std::string>& keys,
                                       const std::array<std::string_view, N>& aliases) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (std::find(aliases.begin(), aliases.end(), keys[i]) != aliases.end()) return i;
  }
  return std::nullopt;
}

std::vector<std::string> header_keys(const std::vector<std::string>& header) {
  std::vector<std::string> keys;
  keys.reserve(header.size());
  for (const std::string& name : header) keys.push_back(header_key(name));
  return keys;
}

// The columns that give a row its link: its own, or a user name to build it from.
struct LinkColumns {
  std::optional<std::size_t> username;
  std::optional<std::size_t> link;

  explicit LinkColumns(const std::vector<std::string>& keys)
      : username(find_column(keys, USERNAME_KEYS)), link(find_column(keys, LINK_KEYS)) {}

  void require_one() const {
    if (!username && !link) throw platform::ValidationError(std::string(NO_LINK_COLUMN_MESSAGE));
  }
};

std::string profile_url(std::string_view prefix, std::string_view username_cell) {
  std::string_view name = platform::trim_white_space(username_cell);
  if (name.empty()) return {};
  if (name.starts_with("http://") || name.starts_with("https://")) return std::string(name);
  if (name.starts_with('@')) name.remove_prefix(1);
  return std::string(prefix) + std::string(name);
}

// The prefix can take a name that was within the field limit past it, and the
// saved file would then never load again.
bool fits_field_limit(std::string_view link) {
  return platform::code_point_length(link) <= CsvReader::FIELD_LIMIT;
}

[[noreturn]] void fail_built_link_too_long(std::size_t row) {
  throw platform::CsvSyntaxError("field larger than field limit (" + std::to_string(CsvReader::FIELD_LIMIT) +
                                 ") in the Profile_URL built for row " + std::to_string(row + 2));
}

// The file's text, and the reader at its first record, past a byte-order mark.
struct CsvText {
  std::string bytes;
  std::size_t start;

  CsvText(const std::filesystem::path& path, platform::FileVersion* opened)
      : bytes(platform::read_file(path, {.max_bytes = MAX_CSV_BYTES,
                                         .too_large_message = std::string(TOO_LARGE_MESSAGE),
                                         .utf8 = true,
                                         .opened = opened})),
        start(std::string_view(bytes).starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0) {}
};

std::vector<std::string> read_header(CsvReader& reader) {
  std::optional<std::vector<std::string>> header = reader.next_record();
  if (!header || header->empty()) throw platform::ValidationError(std::string(NO_HEADER_MESSAGE));
  return std::move(*header);
}

// Cells as the table holds them: short rows and blank lines filled out to the header.
class CellCount {
 public:
  explicit CellCount(std::size_t width) : width_(width), cells_(width) {}

  void add_row(std::size_t fields) {
    cells_ += std::max(fields, width_);
    if (cells_ > MAX_TABLE_CELLS) throw platform::ValidationError(std::string(TOO_MANY_CELLS_MESSAGE));
  }

 private:
  std::size_t width_;
  std::uint64_t cells_;
};

// Profile_URL, the result column, Bio Link, Email Source and Email Domain.
constexpr std::size_t MAX_ADDED_COLUMNS = 5;

// The header's names, and the keys they are found by.
std::uint64_t header_memory(const std::vector<std::string>& header) {
  std::uint64_t bytes = 0;
  for (const std::string& name : header) bytes += string_memory(name);
  return 2 * bytes;
}

// Refuses a table that takes, or would take, `used` bytes beside its file's
// text of `file_bytes`.
void check_table_memory(std::uint64_t used, std::uint64_t file_bytes) {
  if (used > table_memory_bound(file_bytes)) throw platform::ValidationError(std::string(TOO_DENSE_MESSAGE));
}

// Runs a reading of the file at `path`; memory that runs out on the way is a
// MemoryError, and an error carries advice for files that only look like a CSV.
template <typename Body>
auto reading(std::string_view operation, const std::filesystem::path& path, Body&& body) {
  return with_load_hint(path, [&] {
    return platform::within_operation(operation, [&] {
      try {
        return std::forward<Body>(body)();
      } catch (const std::bad_alloc&) {
        // What was read is freed by now, which leaves room for the error.
        throw platform::MemoryError(std::string(OUT_OF_MEMORY_MESSAGE));
      }
    });
  });
}

// Appends `name` to the header unless `aliases` finds the column; either way
// its position.
template <std::size_t N>
std::size_t find_or_add_column(std::vector<std::string>& header, const std::vector<std::string>& keys,
                               const std::array<std::string_view, N>& aliases, std::string_view name,
                               std::size_t& added) {
  if (const std::optional<std::size_t> found = find_column(keys, aliases)) return *found;
  header.emplace_back(name);
  ++added;
  return header.size() - 1;
}

static_assert(MAX_CSV_BYTES <= CreatorRows::MAX_TEXT_BYTES, "a loaded file's offsets fit a cell");
static_assert(MAX_CSV_COLUMNS <= MAX_TABLE_CELLS,
              "a header within the column bound is within the cell bound");

}  // namespace

std::uint64_t table_memory_bound(std::uint64_t file_bytes) noexcept {
  return std::max(2 * file_bytes, MIN_TABLE_MEMORY);
}

std::string header_key(std::string_view name) {
  std::string key = platform::case_fold(name);
  std::erase_if(key, [](char c) { return !platform::is_ascii_alphanumeric(c); });
  return key;
}

CsvRecords read_creator_records(const std::filesystem::path& path, platform::FileVersion* opened) {
  CsvText text(path, opened);
  // Bounds from above of the records (each ends at a line end or the text's
  // end) and of the fields (each ends at one of those or a comma).
  std::size_t line_ends = 0;
  std::size_t commas = 0;
  for (const char c : text.bytes) {
    line_ends += c == '\n' || c == '\r' ? 1 : 0;
    commas += c == ',' ? 1 : 0;
  }
  const std::size_t record_bound = line_ends + 1;
  CsvRecords records{{}, CreatorRows(std::move(text.bytes))};
  // The header too is bounded as it is read: a line of commas would otherwise
  // become millions of names before anything counted them.
  CsvReader reader(records.rows.text(), text.start, MAX_CSV_COLUMNS);
  records.header = read_header(reader);
  const std::uint64_t names = header_memory(records.header);
  const std::size_t width = records.header.size();
  // Room for every cell the bounds let in, and for the columns a table adds,
  // so that no cell moves on the way: only the part used takes memory. The
  // cell bound ends a load at most one row past it.
  const std::size_t row_bound = std::min(record_bound, static_cast<std::size_t>(MAX_TABLE_CELLS / width));
  const std::size_t cell_bound = std::min(record_bound + commas + row_bound * width,
                                          static_cast<std::size_t>(MAX_TABLE_CELLS) + MAX_CSV_COLUMNS);
  records.rows.reserve(row_bound, cell_bound + MAX_ADDED_COLUMNS * row_bound);
  CellCount cells(width);
  while (reader.next_record(records.rows)) {
    const std::size_t read = records.rows.open_row_size();
    cells.add_row(read);
    for (std::size_t i = read; i < width; ++i) records.rows.add_empty();
    records.rows.end_row();
    check_table_memory(records.rows.memory_use() + names, records.rows.text().size());
  }
  return records;
}

CreatorTable to_creator_table(CsvRecords records, std::string_view profile_url_prefix,
                              const LoadOptions& options) {
  const std::vector<std::string> keys = header_keys(records.header);
  const LinkColumns columns(keys);
  columns.require_one();
  const std::optional<std::size_t> username_index = columns.username;
  const std::optional<std::size_t> link_index = columns.link;

  CreatorTable table{std::move(records.header), std::move(records.rows), 0, 0};
  // Added columns go right after the header's width, under their names, also
  // in a row with surplus cells: those keep their order after them.
  const std::size_t width = table.header.size();
  std::size_t added = 0;
  table.link_index = link_index ? *link_index : width;
  if (!link_index) {
    table.header.emplace_back(PROFILE_URL_HEADER);
    ++added;
  }
  table.email_index = find_or_add_column(table.header, keys, RESULT_KEYS, EMAIL_HEADER, added);
  if (options.bio_link_columns) {
    table.bio_link_index = find_or_add_column(table.header, keys, BIO_LINK_KEYS, BIO_LINK_HEADER, added);
    table.email_source_index =
        find_or_add_column(table.header, keys, EMAIL_SOURCE_KEYS, EMAIL_SOURCE_HEADER, added);
  }
  if (options.email_domain_column) {
    table.email_domain_index =
        find_or_add_column(table.header, keys, EMAIL_DOMAIN_KEYS, EMAIL_DOMAIN_HEADER, added);
  }
  const bool builds_links = !link_index;
  const std::uint64_t names = header_memory(table.header);
  const auto check_memory = [&] {
    check_table_memory(table.rows.memory_use_inserting(added) + names, table.rows.text().size());
  };
  check_memory();
  table.rows.insert_columns(width, added, [&](std::size_t row, std::size_t column) -> std::string {
    if (column > 0 || !builds_links) return {};
    // Links are strings of their own, far longer than a short name.
    check_memory();
    std::string link = profile_url(profile_url_prefix, table.rows[row][*username_index]);
    if (!fits_field_limit(link)) fail_built_link_too_long(row);
    return link;
  });
  return table;
}

CreatorTable load_creator_csv(const std::filesystem::path& path, std::string_view profile_url_prefix,
                              const LoadOptions& options, platform::FileVersion* opened) {
  return reading("load_creator_csv", path, [&] {
    return to_creator_table(read_creator_records(path, opened), profile_url_prefix, options);
  });
}

std::size_t count_creator_rows(const std::filesystem::path& path, std::string_view profile_url_prefix) {
  return reading("count_creator_rows", path, [&] {
    const CsvText text(path, nullptr);
    CsvReader reader(text.bytes, text.start, MAX_CSV_COLUMNS);
    const std::vector<std::string> header = read_header(reader);
    const std::vector<std::string> keys = header_keys(header);
    const LinkColumns columns(keys);
    // As the load does: every record is read before the columns are judged,
    // and a link is built from a user name only when there is no link column.
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    const std::size_t name_column = columns.link ? NONE : columns.username.value_or(NONE);
    const std::size_t width = header.size();
    CellCount cells(width);
    // The table's memory as the load counts it, but for the growth room of
    // its vectors.
    std::uint64_t memory = header_memory(header);
    std::size_t rows = 0;
    std::optional<std::size_t> first_long_link;
    std::uint64_t links_memory = 0;
    std::string name;
    while (const std::optional<CsvReader::RecordShape> shape = reader.next_record_shape(name_column, name)) {
      cells.add_row(shape->fields);
      memory += CreatorRows::row_memory(std::max(shape->fields, width)) + shape->owned_memory;
      check_table_memory(memory, text.bytes.size());
      if (name_column != NONE) {
        const std::string link = profile_url(profile_url_prefix, name);
        if (!first_long_link && !fits_field_limit(link)) first_long_link = rows;
        links_memory += link.empty() ? 0 : string_memory(link);
      }
      ++rows;
    }
    columns.require_one();
    const std::size_t added = (columns.link ? 0U : 1U) + (find_column(keys, RESULT_KEYS) ? 0U : 1U);
    check_table_memory(memory + CreatorRows::inserted_memory(rows, added) + links_memory, text.bytes.size());
    if (first_long_link) fail_built_link_too_long(*first_long_link);
    return rows;
  });
}

platform::FileVersion save_creator_csv(const std::filesystem::path& path,
                                       const std::vector<std::string>& header, const CreatorRows& rows) {
  return save_creator_csv(path, CsvDocument(header, rows));
}

platform::FileVersion save_creator_csv(const std::filesystem::path& path, const CsvDocument& document,
                                       const std::optional<platform::FileVersion>& unchanged_since) {
  return platform::within_operation("save_creator_csv", [&] {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(path, error);
    if (error) throw platform::IoError(error, platform::path_text(path));
    // Ending the process waits for this save, so no temporary file is left behind by a close.
    const platform::SaveInProgress in_progress;
    // Those of saves whose process was killed; this folder is the only place they can pile up.
    platform::TemporaryFile::remove_leftovers(target.parent_path(), TEMPORARY_FILE_PREFIX,
                                              TEMPORARY_FILE_SUFFIX);
    // Before the write, so the saved file cannot have been modified earlier than this.
    const std::int64_t written_at = platform::file_clock_now();
    // In the target's own directory, so the rename never crosses file systems.
    platform::TemporaryFile file(target.parent_path(), TEMPORARY_FILE_PREFIX, TEMPORARY_FILE_SUFFIX);
    file.write(document.text());
    const platform::FileStamp saved = file.replace(target, unchanged_since);
    return platform::FileVersion{saved, written_at, platform::content_hash(document.text())};
  });
}

}  // namespace pellmoor::creator_list
