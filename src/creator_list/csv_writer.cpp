#include "creator_list/csv_writer.h"

#include <string_view>

namespace pellmoor::creator_list {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Bytes that quoting adds to a field: none when it is written bare, else the
// two enclosing quotes and one for every inner quote.
std::size_t quoting_overhead(const std::string& field) {
  bool quoted = false;
  std::size_t quotes = 0;
  for (const char c : field) {
    if (c == '"') ++quotes;
    quoted = quoted || c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  return quoted ? quotes + 2 : 0;
}

bool is_lone_empty_field(const std::vector<std::string>& fields) {
  return fields.size() == 1 && fields.front().empty();
}

std::size_t record_size(const std::vector<std::string>& fields) {
  if (is_lone_empty_field(fields)) return 4;
  std::size_t size = (fields.empty() ? 0 : fields.size() - 1) + 2;  // delimiters and CR LF
  for (const std::string& field : fields) size += field.size() + quoting_overhead(field);
  return size;
}

void append_record(std::string& out, const std::vector<std::string>& fields) {
  // Written bare, a lone empty field would read back as a blank line, a record of no fields.
  if (is_lone_empty_field(fields)) {
    out += "\"\"\r\n";
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& field = fields[i];
    if (quoting_overhead(field) == 0) {
      out += field;
      continue;
    }
    out += '"';
    for (const char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

}  // namespace

CsvDocument::CsvDocument(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows) {
  std::size_t size = UTF8_BOM.size() + record_size(header);
  for (const auto& row : rows) size += record_size(row);
  text_.reserve(size);
  text_ += UTF8_BOM;
  append_record(text_, header);
  row_starts_.reserve(rows.size() + 1);
  for (const auto& row : rows) {
    row_starts_.push_back(text_.size());
    append_record(text_, row);
  }
  row_starts_.push_back(text_.size());
}

void CsvDocument::replace_row(std::size_t index, const std::vector<std::string>& row) {
  std::string record;
  record.reserve(record_size(row));
  append_record(record, row);
  const std::size_t start = row_starts_.at(index);
  const std::size_t old_size = row_starts_[index + 1] - start;
  text_.replace(start, old_size, record);
  for (std::size_t i = index + 1; i < row_starts_.size(); ++i)
    row_starts_[i] = row_starts_[i] - old_size + record.size();
}

}  // namespace pellmoor::creator_list
