/*
 * Formats a table as one CSV string and remembers where each row begins, so that a changed row can
 * be spliced in without formatting the others. Each record passes through record_size, which
 * refuses overlong fields and gives the exact size to reserve, and then through append_record,
 * which writes it. The two follow the same quoting rules and must be changed together. Replacing a
 * row relies on the offsets stored by format and moves those after it.
 */
#include "creator_list/csv_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "creator_list/csv_reader.h"
#include "platform/errors.h"

namespace pellmoor::creator_list {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

constexpr std::array<bool, 256> NEEDS_QUOTES = [] {
  std::array<bool, 256> needs{};
  for (const char c : {',', '"', '\r', '\n'}) needs[static_cast<unsigned char>(c)] = true;
  return needs;
}();

bool needs_quotes(std::string_view field) noexcept {
  return std::any_of(field.begin(), field.end(),
                     [](char c) { return NEEDS_QUOTES[static_cast<unsigned char>(c)]; });
}

// Bytes that quoting adds to a field: none when it is written bare, else the
// two enclosing quotes and one for every inner quote.
std::size_t quoting_overhead(std::string_view field) noexcept {
  if (!needs_quotes(field)) return 0;
  // For a"b this is 1 + 2 = 3, so its 3 bytes are written as the 6 of "a""b".
  return static_cast<std::size_t>(std::count(field.begin(), field.end(), '"')) + 2;
}

template <typename Fields>
bool is_lone_empty_field(const Fields& fields) {
  return fields.size() == 1 && std::string_view(fields[0]).empty();
}

[[noreturn]] void fail_field_too_long(std::size_t row_number, std::size_t column_number) {
  throw platform::CsvSyntaxError("field larger than field limit (" + std::to_string(CsvReader::FIELD_LIMIT) +
                                 ") in row " + std::to_string(row_number) + ", column " +
                                 std::to_string(column_number) + ": the file would not load again");
}

// Bytes of the record as written; `row_number` (the header's is 1) names it
// when a field is refused.
template <typename Fields>
std::size_t record_size(const Fields& fields, std::size_t row_number) {
  // Two quotes and CR LF.
  if (is_lone_empty_field(fields)) return 4;
  // A record without fields is just CR LF; the test keeps size() - 1 from wrapping around at zero.
  // For the fields a and b,c the sum is 1 + 2, then 1, then 3 + 2: 9 bytes.
  std::size_t size = (fields.empty() ? 0 : fields.size() - 1) + 2;  // delimiters and CR LF
  std::size_t column = 0;
  for (const std::string_view field : fields) {
    ++column;
    if (CsvReader::exceeds_field_limit(field)) fail_field_too_long(row_number, column);
    size += field.size() + quoting_overhead(field);
  }
  return size;
}

// Appends to `out`, which has room for the record already.
template <typename Fields>
void append_record(std::string& out, const Fields& fields) {
  // Written bare, a lone empty field would read back as a blank line, a record of no fields.
  if (is_lone_empty_field(fields)) {
    out += "\"\"\r\n";
    return;
  }
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    if (!needs_quotes(field)) {
      out.append(field);
      continue;
    }
    out += '"';
    // Each turn copies up to and including the next inner quote, then adds its double. For a"b
    // that is a" and ", then b, where npos takes the rest. After a quote at the very end, `at`
    // equals the field's size and the last piece is empty.
    for (std::size_t at = 0;;) {
      const std::size_t quote = field.find('"', at);
      out.append(field.substr(at, quote == std::string_view::npos ? quote : quote + 1 - at));
      if (quote == std::string_view::npos) break;
      out += '"';
      at = quote + 1;
    }
    out += '"';
  }
  out += "\r\n";
}

}  // namespace

CsvDocument::CsvDocument(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows) {
  format(header, rows);
}

CsvDocument::CsvDocument(const std::vector<std::string>& header, const CreatorRows& rows) {
  format(header, rows);
}

template <typename Rows>
void CsvDocument::format(const std::vector<std::string>& header, const Rows& rows) {
  // Everything is measured before anything is written, so a refused field throws before the text
  // is built. The header is row 1, the first of `rows` row 2.
  std::size_t size = UTF8_BOM.size() + record_size(header, 1);
  std::size_t row_number = 1;
  for (const auto& row : rows) size += record_size(row, ++row_number);
  text_.reserve(size);
  text_ += UTF8_BOM;
  append_record(text_, header);
  // One more than the rows, for the text's end, so the last row's size is also the difference of
  // two neighbours.
  row_starts_.reserve(rows.size() + 1);
  for (const auto& row : rows) {
    row_starts_.push_back(text_.size());
    append_record(text_, row);
  }
  row_starts_.push_back(text_.size());
}

void CsvDocument::replace_row(std::size_t index, const std::vector<std::string>& row) {
  replace(index, row);
}

void CsvDocument::replace_row(std::size_t index, const CreatorRows::Row& row) {
  replace(index, row);
}

template <typename Fields>
void CsvDocument::replace(std::size_t index, const Fields& row) {
  std::string record;
  // Row 0 is reported as row 2, after the header. The record is built apart, so a refusal leaves
  // text_ and row_starts_ as they were.
  record.reserve(record_size(row, index + 2));
  append_record(record, row);
  const std::size_t start = row_starts_.at(index);
  const std::size_t old_size = row_starts_[index + 1] - start;
  text_.replace(start, old_size, record);
  // The entry for the end moves too. Subtracting first cannot wrap, since each later start is at
  // least old_size: if a row grows from 10 to 14 bytes, a next start of 60 becomes 64.
  for (std::size_t i = index + 1; i < row_starts_.size(); ++i)
    row_starts_[i] = row_starts_[i] - old_size + record.size();
}

}  // namespace pellmoor::creator_list
