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
#include "creator_list/email_domain_cell.h"
#include "creator_list/progress.h"
#include "platform/files.h"

namespace pellmoor::scraper {

// The chips above the table, in the order they are shown.
enum class Chip { all, emails, need_log_in, errors, to_do, no_link, bad_domain };
inline constexpr std::size_t CHIP_COUNT = 7;

// Where a row stands: its result, the figure of the list's progress it adds
// to, and for an address what its "Email Domain" cell says, if anything.
struct RowStanding {
  creator_list::ResultKind result = creator_list::ResultKind::not_looked_up;
  creator_list::ProgressGroup progress = creator_list::ProgressGroup::to_do;
  std::optional<creator_list::DomainState> domain;
};

// The chips count what the list's progress counts: a row without a link is
// never to do, as no run looks it up; the others go by the result.
bool chip_takes(Chip chip, RowStanding row) noexcept;

// What the Result column shows for a row without a result: "To do", or
// "No link" for a row no run looks up.
QString pending_text(RowStanding row);

// Where the row of `index`, an index of ResultsModel or of a view of it, stands.
RowStanding row_standing(const QModelIndex& index);

// The mark on an address's pill: a warning for a domain that mail to it would
// bounce from, a muted one for a domain that could not be checked.
enum class DomainMark { none, bounces, unknown };
DomainMark domain_mark(RowStanding row) noexcept;

// The loaded creator list as the results table shows it, one row per
// creator, read straight from the table: only the usernames and where each
// row stands are kept beside it, for sorting and filtering.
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
  // The ProgressGroup of a row, as an int.
  static constexpr int PROGRESS_ROLE = Qt::UserRole + 3;
  // For an address with a verdict in its "Email Domain" cell, its DomainState as an int.
  static constexpr int DOMAIN_ROLE = Qt::UserRole + 4;

  using QAbstractTableModel::QAbstractTableModel;

  // The table of one load of the file at `path`, which was `version` then.
  void set_table(creator_list::CreatorTable table, std::filesystem::path path,
                 platform::FileVersion version = {});
  const std::optional<std::filesystem::path>& path() const noexcept { return path_; }
  const platform::FileVersion& version() const noexcept { return version_; }
  const creator_list::CreatorTable& table() const noexcept { return table_; }
  const std::vector<std::string>& usernames() const noexcept { return usernames_; }
  // Where the table keeps the "Email Source" column; no value when it has none.
  const std::optional<std::size_t>& source_index() const noexcept { return source_index_; }
  // Whether the list has an "Email Domain" column, from a load or from a run's saves.
  bool has_domain_column() const noexcept { return domain_index_.has_value(); }

  // A saved result of creator row `index` (CSV row index + 2), in place, why it
  // is what it is, and its "Email Domain" cell when the run checked it.
  void update_result(std::size_t index, const std::string& result, const std::string& email_source,
                     const std::string& reason = {}, const std::string& email_domain = {});
  // The row the run looks up now; no value when it works on none.
  void set_active_row(std::optional<std::size_t> index);

  RowStanding standing(std::size_t index) const noexcept { return standings_[index]; }
  // The rows that each chip takes.
  std::size_t chip_count(Chip chip) const noexcept { return chip_counts_[static_cast<std::size_t>(chip)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // Adds the row to the counts of the chips that take it, or takes it away.
  void count(RowStanding row, bool add) noexcept;
  // Where row `index`, whose result is of `kind`, stands now.
  RowStanding standing_of_row(std::size_t index, creator_list::ResultKind kind) const;
  // The "Email Domain" column, empty in every row, after the header's columns.
  void add_domain_column();

  creator_list::CreatorTable table_;
  std::optional<std::filesystem::path> path_;
  platform::FileVersion version_;
  std::optional<std::size_t> source_index_;
  std::optional<std::size_t> domain_index_;
  std::vector<std::string> usernames_;
  std::vector<RowStanding> standings_;
  std::array<std::size_t, CHIP_COUNT> chip_counts_{};
  std::optional<std::size_t> active_row_;
  // By row index; kept while the same file is shown again, since the CSV has no place for them.
  std::unordered_map<std::size_t, std::string> reasons_;
};

// The rows that the chosen chip and the search box let through.
class ResultsFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  void set_chip(Chip chip);
  // Matches username or address, letter case ignored.
  void set_search(const QString& text);

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  // Results sort by kind first (addresses, "-", "Need Log In", errors, to do,
  // no link), then by text; the other columns by text alone.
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
