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

std::string format_csv(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  std::size_t size = UTF8_BOM.size() + record_size(header);
  for (const auto& row : rows) size += record_size(row);
  std::string out;
  out.reserve(size);
  out += UTF8_BOM;
  append_record(out, header);
  for (const auto& row : rows) append_record(out, row);
  return out;
}

}  // namespace pellmoor::creator_list
