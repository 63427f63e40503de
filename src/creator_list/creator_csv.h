#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "creator_list/creator_rows.h"
#include "creator_list/csv_writer.h"
#include "platform/files.h"

namespace pellmoor::creator_list {

// Names of the columns that a load adds when the file lacks them.
inline constexpr std::string_view PROFILE_URL_HEADER = "Profile_URL";
inline constexpr std::string_view EMAIL_HEADER = "Email Scraping";
// Written only by runs that follow the link in bio.
inline constexpr std::string_view BIO_LINK_HEADER = "Bio Link";
inline constexpr std::string_view EMAIL_SOURCE_HEADER = "Email Source";

// A save writes the new content beside the target under this prefix, then
// renames it over the target.
inline constexpr std::string_view TEMPORARY_FILE_PREFIX = "morrowline-";
inline constexpr std::string_view TEMPORARY_FILE_SUFFIX = ".csv";

// What a load reads at most. The bounds keep a small file with a very wide
// header, many blank lines or very short rows from filling memory: a load
// takes at most three times the file's size, or MIN_TABLE_MEMORY beside the
// file's own text, or is refused as it reads. A cell costs 8 bytes beside the
// text, so the cell bound alone holds them to 160 MB; it was set when a cell
// cost 32, and stays where it was so that large files load as before.
inline constexpr std::uint64_t MAX_CSV_BYTES = std::uint64_t{1} << 30U;
inline constexpr std::uint64_t MAX_TABLE_CELLS = 20'000'000;
// A spreadsheet's column limit; a creator list is a dozen columns wide.
inline constexpr std::size_t MAX_CSV_COLUMNS = 16'384;
inline constexpr std::uint64_t MIN_TABLE_MEMORY = std::uint64_t{64} << 20U;
inline constexpr std::string_view TOO_LARGE_MESSAGE =
    "The selected CSV is larger than 1 GiB. Split it into smaller files.";
inline constexpr std::string_view TOO_MANY_CELLS_MESSAGE =
    "The selected CSV has more than 20,000,000 cells (rows times columns). Remove empty columns and "
    "lines, or split it into smaller files.";
inline constexpr std::string_view TOO_DENSE_MESSAGE =
    "The selected CSV would take more than three times its size in memory, for its many empty or very "
    "short cells. Remove empty columns and lines, or split it into smaller files.";
inline constexpr std::string_view OUT_OF_MEMORY_MESSAGE = "Not enough memory to load this CSV";

inline constexpr std::string_view NO_HEADER_MESSAGE = "The selected CSV is empty or has no header row.";
inline constexpr std::string_view NO_LINK_COLUMN_MESSAGE =
    "CSV needs a Profile_URL, Link, URL, or Username column.";

// The creator list in memory. Every row has at least as many cells as the
// header has names; link_index and email_index are distinct header positions.
struct CreatorTable {
  std::vector<std::string> header;
  CreatorRows rows;
  std::size_t link_index = 0;
  std::size_t email_index = 0;
  // Present when the load was asked for the link-in-bio columns.
  std::optional<std::size_t> bio_link_index = std::nullopt;
  std::optional<std::size_t> email_source_index = std::nullopt;
  // Present when the load was asked for the "Email Domain" column.
  std::optional<std::size_t> email_domain_index = std::nullopt;

  bool operator==(const CreatorTable&) const = default;
};

struct LoadOptions {
  // Find, or add after the others, the "Bio Link" and "Email Source" columns.
  bool bio_link_columns = false;
  // Find, or add after all of those, the "Email Domain" column.
  bool email_domain_column = false;
};

// The key a header name is known by: case-folded, then only a-z and 0-9 kept,
// so "Profile URL", "profile_url" and "PROFILE-URL" all become "profileurl".
std::string header_key(std::string_view name);

// A creator CSV as stored: its first record and every record after it.
struct CsvRecords {
  std::vector<std::string> header;
  CreatorRows rows;
};

// The memory a table of a file of `file_bytes` may take beside the file's
// own text: twice the file's size, and at least MIN_TABLE_MEMORY.
std::uint64_t table_memory_bound(std::uint64_t file_bytes) noexcept;

// Reads the file: UTF-8 with an optional byte-order mark, a regular file of
// at most MAX_CSV_BYTES with records of at most MAX_CSV_COLUMNS fields,
// whose header and rows, filled out to the header's width, hold at most
// MAX_TABLE_CELLS cells within table_memory_bound. The rows come filled out.
// Throws platform::IoError, platform::DecodingError, platform::CsvSyntaxError,
// and platform::ValidationError (NO_HEADER_MESSAGE when the first record is
// missing or blank, "Not a regular file", TOO_LARGE_MESSAGE, the reader's
// message for too many columns, TOO_MANY_CELLS_MESSAGE, TOO_DENSE_MESSAGE).
// `opened`, when given, receives the version of the file that was read.
CsvRecords read_creator_records(const std::filesystem::path& path, platform::FileVersion* opened = nullptr);

// Finds the link and result columns by their header names, building links from
// a username column and adding the result column when the file lacks them.
// A built link is `profile_url_prefix` and the name: the service's canonical
// profile URL, which the caller takes from discovery. Throws
// platform::ValidationError (NO_LINK_COLUMN_MESSAGE, and TOO_DENSE_MESSAGE
// when the added cells would pass table_memory_bound).
CreatorTable to_creator_table(CsvRecords records, std::string_view profile_url_prefix,
                              const LoadOptions& options = {});

// read_creator_records, then to_creator_table. Memory that runs out on the
// way is platform::MemoryError (OUT_OF_MEMORY_MESSAGE). Errors carry the hint
// of add_load_hint for files that a spreadsheet made.
CreatorTable load_creator_csv(const std::filesystem::path& path, std::string_view profile_url_prefix,
                              const LoadOptions& options = {}, platform::FileVersion* opened = nullptr);

// The number of creator rows that load_creator_csv would give, with the same
// errors, read without building the table. Its memory is counted without the
// room its vectors grow by, so a file at the edge of table_memory_bound can
// pass here and still be refused by the load.
std::size_t count_creator_rows(const std::filesystem::path& path, std::string_view profile_url_prefix);

// Replaces the file with the header and rows in one atomic step: on any failure
// the error is passed on, the target keeps its previous content and no
// temporary file is left. The saved file is a new file: on POSIX only its
// owner may read and write it, whatever the replaced file allowed. Temporary
// files that killed saves left in the target's folder are removed first.
// Returns the version of the saved file.
platform::FileVersion save_creator_csv(const std::filesystem::path& path,
                                       const std::vector<std::string>& header, const CreatorRows& rows);

// The same for a document that the caller keeps current between saves. With
// `unchanged_since`, the save happens only while the file on disk is still
// that version, and throws platform::FileChangedError otherwise.
platform::FileVersion save_creator_csv(
    const std::filesystem::path& path, const CsvDocument& document,
    const std::optional<platform::FileVersion>& unchanged_since = std::nullopt);

}  // namespace pellmoor::creator_list
