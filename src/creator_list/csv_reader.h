#pragma once

#include <cstddef>
#include <limits>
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

  // True for a field longer than FIELD_LIMIT, which no reader takes back.
  static bool exceeds_field_limit(std::string_view field) noexcept;

  // `text` must be valid UTF-8 and outlive the reader; reading begins at
  // byte `start`. A record is refused as soon as it has more than
  // `max_fields` fields, before they fill memory.
  explicit CsvReader(std::string_view text, std::size_t start = 0,
                     std::size_t max_fields = std::numeric_limits<std::size_t>::max()) noexcept
      : text_(text), position_(start), max_fields_(max_fields) {}

  // The next record, or no value after the last one. Throws
  // platform::CsvSyntaxError for a field longer than FIELD_LIMIT, and
  // platform::ValidationError ("The selected CSV has more than 16,384
  // columns (line 3). …") for a record of more than max_fields fields.
  std::optional<std::vector<std::string>> next_record();

  // The same, as cells added to the open row of `rows`, whose text must be
  // the reader's: a field is a view into it unless it held a doubled quote
  // or text after its closing quote. False, and nothing added, after the
  // last record.
  bool next_record(CreatorRows& rows);

  // What next_record(CreatorRows&) would add: the number of fields and the
  // memory of those that are strings of their own.
  struct RecordShape {
    std::size_t fields = 0;
    std::size_t owned_memory = 0;
  };

  // The same, keeping of the record only its shape and, in `cell`, a copy of
  // its field `column` (empty when it has no such field). No value after the
  // last record.
  std::optional<RecordShape> next_record_shape(std::size_t column, std::string& cell);

 private:
  template <typename Sink>
  void read_record(Sink& sink);
  [[noreturn]] void fail_field_too_long(std::size_t field_start) const;
  [[noreturn]] void fail_too_many_fields(std::size_t record_start) const;
  std::size_t line_at(std::size_t offset) const noexcept;

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t max_fields_;
  std::size_t previous_width_ = 0;
};

}  // namespace pellmoor::creator_list
