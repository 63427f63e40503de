#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "creator_list/creator_csv.h"
#include "creator_list/progress.h"

namespace pellmoor::scraper {

// The loaded creator list as the results table shows it, one row per
// creator, read straight from the table: only the usernames and the result
// kinds are kept beside it, for sorting and filtering.
class ResultsModel : public QAbstractTableModel {
 public:
  // Details: why a row's lookup ended as it did, for this window's session only.
  enum Column {
    row_number_column,
    username_column,
    link_column,
    result_column,
    details_column,
    source_column
  };
  // The ResultKind of a row, as an int, for the pill and the filter.
  static constexpr int KIND_ROLE = Qt::UserRole + 1;
  // True for the row the run is working on.
  static constexpr int ACTIVE_ROLE = Qt::UserRole + 2;
  static constexpr std::size_t KIND_COUNT = 5;

  using QAbstractTableModel::QAbstractTableModel;

  void set_table(creator_list::CreatorTable table, std::filesystem::path path);
  const std::optional<std::filesystem::path>& path() const noexcept { return path_; }
  const creator_list::CreatorTable& table() const noexcept { return table_; }

  // A saved result of creator row `index` (CSV row index + 2), in place, and why it is what it is.
  void update_result(std::size_t index, const std::string& result, const std::string& email_source,
                     const std::string& reason = {});
  // The row the run looks up now; no value when it works on none.
  void set_active_row(std::optional<std::size_t> index);

  // Rows of each kind, indexed by ResultKind.
  const std::array<std::size_t, KIND_COUNT>& counts() const noexcept { return counts_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  bool has_source_column() const noexcept { return source_index_.has_value(); }

  creator_list::CreatorTable table_;
  std::optional<std::filesystem::path> path_;
  std::optional<std::size_t> source_index_;
  std::vector<std::string> usernames_;
  std::vector<creator_list::ResultKind> kinds_;
  std::array<std::size_t, KIND_COUNT> counts_{};
  std::optional<std::size_t> active_row_;
  // By row index; kept while the same file is shown again, since the CSV has no place for them.
  std::unordered_map<std::size_t, std::string> reasons_;
};

// The rows that the chosen chip and the search box let through.
class ResultsFilter : public QSortFilterProxyModel {
 public:
  // The chips, in the order they are shown.
  enum class Chip { all, emails, need_log_in, errors, to_do };

  using QSortFilterProxyModel::QSortFilterProxyModel;

  void set_chip(Chip chip);
  // Matches username or address, letter case ignored.
  void set_search(const QString& text);
  static bool chip_takes(Chip chip, creator_list::ResultKind kind) noexcept;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  Chip chip_ = Chip::all;
  QString search_;
  // As people read lists: letter case aside, "user2" before "user10".
  QCollator collator_ = [] {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
  }();
};

}  // namespace pellmoor::scraper
