#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "creator_list/creator_rows.h"

namespace pellmoor::creator_list {

// The bytes of a saved CSV file: a UTF-8 byte-order mark, then the header and
// every row, each ending with CR LF. A field is quoted only when it holds a
// comma, a double quote, a CR or an LF, with inner quotes doubled; every other
// field is written bare, spaces included, except a record of one empty field,
// which is written as "" so that it does not read back as a blank line.
//
// A field longer than the reader's FIELD_LIMIT is refused with a
// platform::CsvSyntaxError that names its row and column, before the text
// changes: a file that the next load could not read is never made.
//
// The text is kept current one row at a time: a run saves after every lookup,
// and writing the whole text again costs far less than formatting it again.
class CsvDocument {
 public:
  CsvDocument(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);
  CsvDocument(const std::vector<std::string>& header, const CreatorRows& rows);

  const std::string& text() const noexcept { return text_; }

  // Formats `row` anew in place of row `index` (from 0, after the header).
  void replace_row(std::size_t index, const std::vector<std::string>& row);
  void replace_row(std::size_t index, const CreatorRows::Row& row);

 private:
  template <typename Rows>
  void format(const std::vector<std::string>& header, const Rows& rows);
  template <typename Fields>
  void replace(std::size_t index, const Fields& row);

  std::string text_;
  std::vector<std::size_t> row_starts_;  // where each row begins; the last entry is the text's end
};

}  // namespace pellmoor::creator_list
