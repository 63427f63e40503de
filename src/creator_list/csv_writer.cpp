#include "creator_list/csv_writer.h"

#include <string_view>

namespace pellmoor::creator_list {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool needs_quotes(const std::string& field) {
  for (const char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void append_record(std::string& out, const std::vector<std::string>& fields) {
  // Written bare, a lone empty field would read back as a blank line, a record of no fields.
  if (fields.size() == 1 && fields.front().empty()) {
    out += "\"\"\r\n";
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& field = fields[i];
    if (!needs_quotes(field)) {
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

// Enough for every record without quotes, so most saves allocate once.
std::size_t estimated_size(const std::vector<std::string>& header,
                           const std::vector<std::vector<std::string>>& rows) {
  std::size_t size = UTF8_BOM.size();
  const auto add = [&size](const std::vector<std::string>& fields) {
    size += fields.size() + 2;
    for (const std::string& field : fields) size += field.size();
  };
  add(header);
  for (const auto& row : rows) add(row);
  return size;
}

}  // namespace

std::string format_csv(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  out.reserve(estimated_size(header, rows));
  out += UTF8_BOM;
  append_record(out, header);
  for (const auto& row : rows) append_record(out, row);
  return out;
}

}  // namespace pellmoor::creator_list
