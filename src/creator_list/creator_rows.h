#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pellmoor::creator_list {

// The rows of a creator table. A loaded table keeps the file's text in one
// buffer and each cell as an offset and a length into it, 8 bytes a cell;
// only cells that the load had to unescape or build, and cells written since,
// are strings of their own. Rows are read through light views; a cell is
// changed with set().
class CreatorRows {
  struct Cell {
    std::uint32_t offset = 0;  // into the text, or with OWNED set, an index into owned_
    std::uint32_t length = 0;
  };

 public:
  // Offsets into the text must stay below this bit, which marks a cell of its own.
  static constexpr std::uint32_t OWNED = std::uint32_t{1} << 31U;
  // Bytes the shared text may hold, and bytes one cell of it may span.
  static constexpr std::size_t MAX_TEXT_BYTES = OWNED - 1;

  // Walks cells or rows by their index; `Value` is what one of them reads as.
  template <typename Value>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    Iterator() = default;
    Iterator(const CreatorRows* rows, std::size_t index) : rows_(rows), index_(index) {}
    Value operator*() const { return rows_->item<Value>(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const CreatorRows* rows_ = nullptr;
    std::size_t index_ = 0;
  };

  // One row: cheap to copy, valid until the rows are changed or destroyed.
  class Row {
   public:
    using iterator = Iterator<std::string_view>;

    Row(const CreatorRows& rows, std::size_t begin, std::size_t end)
        : rows_(&rows), begin_(begin), end_(end) {}

    std::size_t size() const noexcept { return end_ - begin_; }
    bool empty() const noexcept { return begin_ == end_; }
    std::string_view operator[](std::size_t column) const { return rows_->cell_text(begin_ + column); }
    std::string_view at(std::size_t column) const;
    iterator begin() const { return {rows_, begin_}; }
    iterator end() const { return {rows_, end_}; }
    std::vector<std::string> to_strings() const;

    bool operator==(const Row& other) const;
    bool operator==(const std::vector<std::string>& other) const;

   private:
    const CreatorRows* rows_;
    std::size_t begin_;
    std::size_t end_;
  };

  using iterator = Iterator<Row>;
  using const_iterator = iterator;
  using value_type = Row;

  CreatorRows() = default;
  // Rows whose cells are all their own, as tests and exports build them.
  CreatorRows(const std::vector<std::vector<std::string>>& rows);  // NOLINT(google-explicit-constructor)
  CreatorRows(std::initializer_list<std::vector<std::string>> rows)
      : CreatorRows(std::vector<std::vector<std::string>>(rows)) {}
  // Rows that will be views into `text`, added with add_view and end_row.
  explicit CreatorRows(std::string text);

  // The shared text that views point into.
  const std::string& text() const noexcept { return text_; }

  std::size_t size() const noexcept { return row_ends_.size(); }
  bool empty() const noexcept { return row_ends_.empty(); }
  Row operator[](std::size_t row) const { return {*this, row == 0 ? 0 : row_ends_[row - 1], row_ends_[row]}; }
  Row at(std::size_t row) const;
  Row front() const { return (*this)[0]; }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  // Replaces one cell; the column must be within the row.
  void set(std::size_t row, std::size_t column, std::string value);

  // Building, row by row.
  void reserve(std::size_t rows, std::size_t cells);
  // A cell that is bytes [offset, offset + length) of the text.
  void add_view(std::size_t offset, std::size_t length) {
    cells_.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
  }
  void add_owned(std::string value);
  void add_empty() { cells_.push_back({}); }
  void end_row() { row_ends_.push_back(cells_.size()); }
  void push_back(const std::vector<std::string>& row);
  // Cells in the row being built.
  std::size_t open_row_size() const noexcept {
    return cells_.size() - (row_ends_.empty() ? 0 : row_ends_.back());
  }

  // About the bytes the rows hold beside the shared text: their cells, row
  // ends and strings of their own, with the room kept for more of those.
  std::size_t memory_use() const noexcept {
    return cells_.size() * sizeof(Cell) + row_ends_.size() * sizeof(std::size_t) +
           owned_.capacity() * sizeof(std::string) + owned_heap_bytes_;
  }
  // memory_use() at the height of insert_columns(count): the new cells are
  // made beside the rows before they move in, and every cell moves when the
  // room reserved for them is short.
  std::size_t memory_use_inserting(std::size_t count) const noexcept {
    const std::size_t added = count * size();
    const std::size_t moved = cells_.capacity() < cells_.size() + added ? cells_.size() + added : 0;
    return memory_use() + inserted_memory(size(), count) + moved * sizeof(Cell);
  }
  // What a row of `cells` views into the text adds to memory_use().
  static constexpr std::size_t row_memory(std::size_t cells) noexcept {
    return cells * sizeof(Cell) + sizeof(std::size_t);
  }
  // What insert_columns(count) adds to memory_use() at its height, into
  // room reserved for the new cells.
  static constexpr std::size_t inserted_memory(std::size_t rows, std::size_t count) noexcept {
    return 2 * count * rows * sizeof(Cell);
  }

  // Puts `count` cells, made by cell(row_index, column_offset), into every row
  // at `column`, before the cells that were there.
  template <typename MakeCell>
  void insert_columns(std::size_t column, std::size_t count, MakeCell make_cell);

  // All cells: a copy of each row's strings.
  std::vector<std::vector<std::string>> to_strings() const;

  bool operator==(const CreatorRows& other) const;
  bool operator==(const std::vector<std::vector<std::string>>& other) const;

 private:
  std::string_view cell_text(std::size_t cell) const {
    const Cell c = cells_[cell];
    if ((c.offset & OWNED) != 0) return owned_[c.offset & ~OWNED];
    return {text_.data() + c.offset, c.length};
  }
  Cell own(std::string value);
  template <typename Value>
  Value item(std::size_t index) const {
    if constexpr (std::is_same_v<Value, Row>) {
      return (*this)[index];
    } else {
      return cell_text(index);
    }
  }

  std::string text_;
  std::vector<Cell> cells_;
  std::vector<std::size_t> row_ends_;  // where each row's cells end in cells_
  std::vector<std::string> owned_;
  std::size_t owned_heap_bytes_ = 0;  // the buffers of owned_ that lie outside its strings
};

// Bytes a string takes: itself, and its buffer unless that lies inside it.
std::size_t string_memory(const std::string& value) noexcept;
// The same for a string made to hold `length` bytes.
std::size_t string_memory(std::size_t length) noexcept;

template <typename MakeCell>
void CreatorRows::insert_columns(std::size_t column, std::size_t count, MakeCell make_cell) {
  if (count == 0) return;
  // Made first, in row order, while every row still reads as before.
  std::vector<Cell> added;
  added.reserve(count * size());
  for (std::size_t row = 0; row < size(); ++row) {
    for (std::size_t offset = 0; offset < count; ++offset) {
      std::string value = make_cell(row, offset);
      added.push_back(value.empty() ? Cell{} : own(std::move(value)));
    }
  }
  // Then the rows move up in place, the last first, so a table keeps one
  // array of cells however large it is.
  const auto at = [this](std::size_t index) { return cells_.begin() + static_cast<std::ptrdiff_t>(index); };
  std::size_t end = cells_.size();
  cells_.resize(cells_.size() + added.size());
  for (std::size_t row = size(); row-- > 0;) {
    const std::size_t begin = row == 0 ? 0 : row_ends_[row - 1];
    const std::size_t split = std::min(begin + column, end);
    std::move_backward(at(split), at(end), at(end + (row + 1) * count));
    std::copy(added.begin() + static_cast<std::ptrdiff_t>(row * count),
              added.begin() + static_cast<std::ptrdiff_t>((row + 1) * count), at(split + row * count));
    std::move_backward(at(begin), at(split), at(split + row * count));
    row_ends_[row] = end + (row + 1) * count;
    end = begin;
  }
}

// For test failure messages.
void PrintTo(const CreatorRows::Row& row, std::ostream* out);
void PrintTo(const CreatorRows& rows, std::ostream* out);

}  // namespace pellmoor::creator_list
