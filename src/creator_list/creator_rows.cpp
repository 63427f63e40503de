/*
 * Keeps a table in flat vectors: `cells_` holds the cells row after row, and `row_ends_` the
 * position where each row ends. A cell points into the file's text, or, when its offset has the
 * OWNED bit, to a string in `owned_`. Cells are appended to an open row, which `end_row` closes;
 * `set` later swaps a single cell's content without moving the others.
 */
#include "creator_list/creator_rows.h"

#include <stdexcept>

namespace pellmoor::creator_list {

std::string_view CreatorRows::Row::at(std::size_t column) const {
  if (column >= size()) throw std::out_of_range("CreatorRows::Row::at");
  return (*this)[column];
}

std::vector<std::string> CreatorRows::Row::to_strings() const {
  return {begin(), end()};
}

bool CreatorRows::Row::operator==(const Row& other) const {
  // Passing both ends makes rows of different lengths unequal instead of reading past the shorter
  // one.
  return std::equal(begin(), end(), other.begin(), other.end());
}

bool CreatorRows::Row::operator==(const std::vector<std::string>& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

CreatorRows::CreatorRows(const std::vector<std::vector<std::string>>& rows) {
  // Cells are counted first, so that one reservation covers them all.
  std::size_t cells = 0;
  for (const auto& row : rows) cells += row.size();
  reserve(rows.size(), cells);
  for (const auto& row : rows) push_back(row);
}

CreatorRows::CreatorRows(std::string text) : text_(std::move(text)) {
  // Offsets share their 32 bits with the OWNED mark, so the text's length has to be bounded.
  if (text_.size() > MAX_TEXT_BYTES) throw std::length_error("CreatorRows text");
}

CreatorRows::Row CreatorRows::at(std::size_t row) const {
  if (row >= size()) throw std::out_of_range("CreatorRows::at");
  return (*this)[row];
}

CreatorRows::Cell CreatorRows::own(std::string value) {
  // The index must stay below the OWNED bit, or combining the two would lose it.
  if (owned_.size() >= OWNED) throw std::length_error("CreatorRows cells");
  // Measured before the move empties `value`. Only the heap part is added: a string with capacity
  // 40 adds 41 bytes.
  owned_heap_bytes_ += string_memory(value) - sizeof(std::string);
  owned_.push_back(std::move(value));
  return {static_cast<std::uint32_t>(owned_.size() - 1) | OWNED, 0};
}

void CreatorRows::set(std::size_t row, std::size_t column, std::string value) {
  if (column >= at(row).size()) throw std::out_of_range("CreatorRows::set");
  // A row starts where the one before it ends: with row ends 3 and 7, column 2 of row 1 is cell 5.
  Cell& cell = cells_[(row == 0 ? 0 : row_ends_[row - 1]) + column];
  // A cell rewritten again reuses its string, so a long run does not pile them up.
  if ((cell.offset & OWNED) != 0) {
    std::string& owned = owned_[cell.offset & ~OWNED];
    owned_heap_bytes_ = owned_heap_bytes_ - string_memory(owned) + string_memory(value);
    owned = std::move(value);
  } else {
    // The cell pointed into the text, which stays as it is. Even an empty value takes a string
    // here, unlike in `add_owned`.
    cell = own(std::move(value));
  }
}

void CreatorRows::reserve(std::size_t rows, std::size_t cells) {
  row_ends_.reserve(rows);
  cells_.reserve(cells);
}

void CreatorRows::add_owned(std::string value) {
  // An empty cell needs no entry in `owned_`.
  cells_.push_back(value.empty() ? Cell{} : own(std::move(value)));
}

void CreatorRows::push_back(const std::vector<std::string>& row) {
  for (const std::string& cell : row) add_owned(cell);
  end_row();
}

std::vector<std::vector<std::string>> CreatorRows::to_strings() const {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(size());
  for (const Row row : *this) rows.push_back(row.to_strings());
  return rows;
}

bool CreatorRows::operator==(const CreatorRows& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

bool CreatorRows::operator==(const std::vector<std::vector<std::string>>& other) const {
  return std::equal(begin(), end(), other.begin(), other.end(),
                    [](const Row& row, const std::vector<std::string>& cells) { return row == cells; });
}

namespace {
// What an empty string can hold is what fits inside the object itself; anything longer takes a
// heap block, with one more byte for the terminator.
const std::size_t INLINE_CAPACITY = std::string().capacity();
}  // namespace

std::size_t string_memory(const std::string& value) noexcept {
  return sizeof(std::string) + (value.capacity() > INLINE_CAPACITY ? value.capacity() + 1 : 0);
}

// For a string not built yet: it counts the length, while a real string's capacity may be larger.
std::size_t string_memory(std::size_t length) noexcept {
  return sizeof(std::string) + (length > INLINE_CAPACITY ? length + 1 : 0);
}

// GoogleTest finds PrintTo by its name and uses it to show values in failed assertions.
void PrintTo(const CreatorRows::Row& row, std::ostream* out) {
  *out << '{';
  for (std::size_t i = 0; i < row.size(); ++i) *out << (i == 0 ? "\"" : ", \"") << row[i] << '"';
  *out << '}';
}

void PrintTo(const CreatorRows& rows, std::ostream* out) {
  *out << '{';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) *out << ", ";
    PrintTo(rows[i], out);
  }
  *out << '}';
}

}  // namespace pellmoor::creator_list
