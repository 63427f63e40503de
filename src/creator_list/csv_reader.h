#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "creator_list/creator_rows.h"

namespace pellmoor::creator_list {

// Splits comma-separated text into records, leniently, the way spreadsheet
// exports need: CR, LF and CR LF end a record; a field that begins with a
// double quote runs to the next single double quote ("" stands for one) and
// may hold commas and line breaks; text after a closing quote is appended; a
// quote anywhere else is an ordinary character; an open quote at the end of
// the text ends there. A blank line is a record with no fields. Fields are
// never trimmed.
class CsvReader {
 public:
  // Longest field, in code points.
  static constexpr std::size_t FIELD_LIMIT = 131072;

  // `text` must be valid UTF-8 and outlive the reader; reading begins at
  // byte `start`.
  explicit CsvReader(std::string_view text, std::size_t start = 0) noexcept : text_(text), position_(start) {}

  // The next record, or no value after the last one. Throws
  // platform::CsvSyntaxError for a field longer than FIELD_LIMIT.
  std::optional<std::vector<std::string>> next_record();

  // The same, as cells added to the open row of `rows`, whose text must be
  // the reader's: a field is a view into it unless it held a doubled quote
  // or text after its closing quote. False, and nothing added, after the
  // last record.
  bool next_record(CreatorRows& rows);

  // The same, keeping of the record only its number of fields and, in `cell`,
  // a copy of its field `column` (empty when it has no such field). No value
  // after the last record.
  std::optional<std::size_t> next_record_width(std::size_t column, std::string& cell);

 private:
  template <typename Sink>
  void read_record(Sink& sink);
  [[noreturn]] void fail_field_too_long(std::size_t field_start) const;

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t previous_width_ = 0;
};

}  // namespace pellmoor::creator_list
