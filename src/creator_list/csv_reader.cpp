/*
 * One state machine, read_record, splits the text into fields, and the sink passed to it decides
 * what becomes of them: strings, cells of a CreatorRows, or a count with one column copied. The
 * three public readers differ only in their sink and what they return, so they split and refuse
 * records alike. The reading position carries over, so a call resumes where the one before
 * stopped. Fields reach the sink as they end, so a record refused midway leaves its earlier fields
 * in the sink's target.
 */
#include "creator_list/csv_reader.h"

#include <algorithm>
#include <array>

#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/unicode.h"

namespace pellmoor::creator_list {
namespace {

// quote_in_quoted_field means a quote was just read inside a quoted field; the next character
// tells whether it was half of a pair or the closing one. in_field also serves text that follows a
// closing quote.
enum class State { start_record, start_field, in_field, in_quoted_field, quote_in_quoted_field };

bool is_line_end(char c) {
  return c == '\r' || c == '\n';
}

// The double quote is left out on purpose: inside a bare field it is ordinary text.
constexpr std::array<bool, 256> ENDS_UNQUOTED_RUN = [] {
  std::array<bool, 256> ends{};
  ends[static_cast<unsigned char>(',')] = true;
  ends[static_cast<unsigned char>('\r')] = true;
  ends[static_cast<unsigned char>('\n')] = true;
  return ends;
}();

bool ends_unquoted_run(char c) {
  // The cast matters where char is signed: a UTF-8 byte above 0x7F would otherwise become a
  // negative index.
  return ENDS_UNQUOTED_RUN[static_cast<unsigned char>(c)];
}

// A field as it is read: a stretch of the text while its parts follow one
// another there, a string of its own once a quote escape or a closing quote
// comes between them.
class FieldText {
 public:
  explicit FieldText(std::string_view text) : text_(text) {}

  void append(std::size_t begin, std::size_t end) {
    // An empty stretch can be moved anywhere, so """" stays a view of its third byte. In "a""b"
    // the parts are bytes [1, 2), [3, 4) and [4, 5): the second does not start at 2, so "a" is
    // copied out first and the field becomes a string of its own.
    if (!is_owned_ && (size() == 0 || end_ == begin)) {
      if (size() == 0) begin_ = begin;
      end_ = end;
      return;
    }
    if (!is_owned_) {
      owned_.assign(text_.substr(begin_, end_ - begin_));
      is_owned_ = true;
    }
    owned_.append(text_.substr(begin, end - begin));
  }
  std::size_t size() const noexcept { return is_owned_ ? owned_.size() : end_ - begin_; }
  std::string_view content() const noexcept {
    return is_owned_ ? std::string_view(owned_) : text_.substr(begin_, end_ - begin_);
  }
  bool is_owned() const noexcept { return is_owned_; }
  std::size_t begin() const noexcept { return begin_; }
  // Leaves is_owned_ set, so clear() must follow before the next field is appended.
  std::string take_owned() { return std::move(owned_); }
  void clear() noexcept {
    owned_.clear();
    is_owned_ = false;
    begin_ = end_ = 0;
  }

 private:
  std::string_view text_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string owned_;
  bool is_owned_ = false;
};

struct StringFields {
  std::vector<std::string>& fields;
  void add(FieldText& field) { fields.emplace_back(field.content()); }
};

struct RowCells {
  CreatorRows& rows;
  void add(FieldText& field) {
    if (field.is_owned()) {
      rows.add_owned(field.take_owned());
    } else {
      rows.add_view(field.begin(), field.size());
    }
  }
};

struct FieldShapes {
  std::size_t column;
  std::string& cell;
  CsvReader::RecordShape shape;
  void add(const FieldText& field) {
    // Until it is raised below, shape.fields is the index of the field at hand.
    if (shape.fields == column) cell.assign(field.content());
    if (field.is_owned()) shape.owned_memory += string_memory(field.size());
    ++shape.fields;
  }
};

}  // namespace

bool CsvReader::exceeds_field_limit(std::string_view field) noexcept {
  // A field has no more code points than bytes.
  return field.size() > FIELD_LIMIT && platform::code_point_length(field) > FIELD_LIMIT;
}

std::optional<std::vector<std::string>> CsvReader::next_record() {
  if (position_ >= text_.size()) return std::nullopt;
  std::vector<std::string> fields;
  // Records are mostly as wide as the one before.
  fields.reserve(previous_width_);
  StringFields sink{fields};
  read_record(sink);
  previous_width_ = fields.size();
  return fields;
}

// The row is left open for the caller to close with end_row(). True with no cells added means a
// blank line.
bool CsvReader::next_record(CreatorRows& rows) {
  if (position_ >= text_.size()) return false;
  RowCells sink{rows};
  read_record(sink);
  return true;
}

std::optional<CsvReader::RecordShape> CsvReader::next_record_shape(std::size_t column, std::string& cell) {
  if (position_ >= text_.size()) return std::nullopt;
  cell.clear();
  FieldShapes sink{column, cell, {}};
  read_record(sink);
  return sink.shape;
}

// Callers check first that text remains: at the end of the text the loop would not run, and the
// last save_field would add an empty field that is not there. A text ending with a line end
// therefore gives no extra record, while "a," gives two fields.
template <typename Sink>
void CsvReader::read_record(Sink& sink) {
  FieldText field(text_);
  // A field has no more code points than bytes, so counting starts only past FIELD_LIMIT bytes.
  std::size_t counted_bytes = 0;
  std::size_t field_length = 0;
  const std::size_t record_start = position_;
  std::size_t field_start = position_;
  std::size_t fields = 0;
  State state = State::start_record;

  const auto append = [&](std::size_t begin, std::size_t end) {
    field.append(begin, end);
    if (field.size() <= FIELD_LIMIT) return;
    // Only the bytes added since the last count are counted, so a long field full of doubled
    // quotes is not counted again at each part. Parts meet only at ASCII characters, so no code
    // point is split between two counts.
    field_length += platform::code_point_length(field.content().substr(counted_bytes));
    counted_bytes = field.size();
    if (field_length > FIELD_LIMIT) fail_field_too_long(field_start);
  };
  const auto save_field = [&] {
    // Checked before the sink sees the field: with a limit of 3, the fourth field throws and is
    // never stored.
    if (++fields > max_fields_) fail_too_many_fields(record_start);
    sink.add(field);
    field.clear();
    counted_bytes = 0;
    field_length = 0;
  };
  // Consumes the line end at the current position, CR LF as one.
  const auto end_record = [&] {
    const char c = text_[position_++];
    if (c == '\r' && position_ < text_.size() && text_[position_] == '\n') ++position_;
  };

  while (position_ < text_.size()) {
    const char c = text_[position_];
    switch (state) {
      case State::start_record:
        if (is_line_end(c)) {
          end_record();
          return;
        }
        state = State::start_field;
        [[fallthrough]];
      case State::start_field:
        // Taken before an opening quote is passed, so an error names the line where the field
        // begins, even if it runs over several.
        field_start = position_;
        // Reached only after a comma, since start_record takes blank lines; "a," and a line end
        // make two fields, the second empty.
        if (is_line_end(c)) {
          save_field();
          end_record();
          return;
        }
        if (c == ',') {
          save_field();
          ++position_;
        } else if (c == '"') {
          state = State::in_quoted_field;
          ++position_;
        } else {
          // A space before a quote lands here too, which makes that quote ordinary.
          state = State::in_field;
        }
        break;
      case State::in_field: {
        std::size_t end = position_;
        while (end < text_.size() && !ends_unquoted_run(text_[end])) ++end;
        append(position_, end);
        position_ = end;
        if (end == text_.size()) break;
        save_field();
        if (text_[end] == ',') {
          ++position_;
          state = State::start_field;
        } else {
          end_record();
          return;
        }
        break;
      }
      case State::in_quoted_field: {
        // Without a closing quote find() gives npos, which min() turns into the end of the text,
        // so the rest becomes the field.
        const std::size_t end = std::min(text_.find('"', position_), text_.size());
        append(position_, end);
        position_ = end;
        if (end < text_.size()) {
          ++position_;
          state = State::quote_in_quoted_field;
        }
        break;
      }
      case State::quote_in_quoted_field:
        if (c == '"') {
          append(position_, position_ + 1);
          ++position_;
          state = State::in_quoted_field;
        } else if (c == ',') {
          save_field();
          ++position_;
          state = State::start_field;
        } else if (is_line_end(c)) {
          save_field();
          end_record();
          return;
        } else {
          // Text after the closing quote belongs to the same field.
          state = State::in_field;
        }
        break;
    }
  }
  // The text ended inside a record: after its last field, or inside an open quote.
  save_field();
}

std::size_t CsvReader::line_at(std::size_t offset) const noexcept {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'))) ++line;
  }
  return line;
}

void CsvReader::fail_field_too_long(std::size_t field_start) const {
  throw platform::CsvSyntaxError("field larger than field limit (" + std::to_string(FIELD_LIMIT) +
                                 ") on line " + std::to_string(line_at(field_start)));
}

void CsvReader::fail_too_many_fields(std::size_t record_start) const {
  throw platform::ValidationError("The selected CSV has more than " + platform::group_thousands(max_fields_) +
                                  " columns (line " + std::to_string(line_at(record_start)) +
                                  "). Remove the empty columns.");
}

}  // namespace pellmoor::creator_list
