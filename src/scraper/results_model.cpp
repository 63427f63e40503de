/*
 * Turns a loaded creator list into table cells, and decides which rows the view shows and in what
 * order. set_table works out a username and a standing for each row once and counts the chips from
 * the standings; data() answers from these and from the table itself. update_result changes one
 * row in place, moves it between the chip counts and emits dataChanged, so a view follows without
 * a reset. ResultsFilter reads standings through the model's roles and shares chip_takes with the
 * counts, so a chip's figure and its rows agree. Cells, standings and counts must change together.
 */
#include "scraper/results_model.h"

#include <QColor>
#include <QFont>

#include "creator_list/email_export.h"
#include "platform/unicode.h"
#include "runs/run_start.h"
#include "scraper/palette.h"

namespace pellmoor::scraper {
namespace {

using creator_list::DomainState;
using creator_list::ProgressGroup;
using creator_list::ResultKind;

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Where a row's result sorts among the others.
int result_rank(RowStanding row) noexcept {
  // A row without a result leaves the switch for the last return, which puts rows still to look up
  // (4) before rows without a link (5). Addresses have rank 0, so an ascending sort brings them to
  // the top.
  switch (row.result) {
    case ResultKind::address: return 0;
    case ResultKind::no_address: return 1;
    case ResultKind::need_log_in: return 2;
    case ResultKind::error: return 3;
    case ResultKind::not_looked_up: break;
  }
  return row.progress == ProgressGroup::without_link ? 5 : 4;
}

// What the verdict means for mail to the address; only the domain was asked about, never the mailbox.
QString domain_meaning(DomainState state) {
  switch (state) {
    case DomainState::receives_mail:
      return QStringLiteral("the address's domain has a mail server; the mailbox itself is not checked.");
    case DomainState::refuses_mail:
      return QStringLiteral("the address's domain says it takes no mail at all, so mail to it will bounce.");
    case DomainState::no_such_domain:
      return QStringLiteral("the address's domain does not exist, so mail to it will bounce.");
    case DomainState::no_mail_server:
      return QStringLiteral("the address's domain has no server that takes mail, so mail to it will bounce.");
    case DomainState::not_checked: break;
  }
  return QStringLiteral(
      "DNS gave no answer about the address's domain, so nothing could be learnt about it.");
}

// Nothing for a domain that receives mail and looks like no typo: the pill has no mark then.
QString domain_tooltip(const creator_list::EmailDomainCell& cell) {
  if (cell.state == DomainState::receives_mail && cell.hint.empty()) return {};
  QString verdict = from_utf8(creator_list::domain_state_text(cell.state));
  // The first letter is raised in place, so the state's text must not be empty. A domain that
  // receives mail gets this far when it has a hint: the tooltip then gives the good verdict and,
  // on a second line, the suggested domain.
  verdict[0] = verdict[0].toUpper();
  QString text = verdict + QStringLiteral(": ") + domain_meaning(cell.state);
  if (!cell.hint.empty()) text += QStringLiteral("\nDid you mean %1?").arg(from_utf8(cell.hint));
  return text;
}

}  // namespace

// One row can match several chips: an address whose domain is undeliverable counts under all,
// emails and bad_domain, so the chips' figures do not add up to the number of rows.
bool chip_takes(Chip chip, RowStanding row) noexcept {
  switch (chip) {
    case Chip::all: return true;
    case Chip::emails: return row.result == ResultKind::address;
    case Chip::need_log_in: return row.result == ResultKind::need_log_in;
    case Chip::errors: return row.result == ResultKind::error;
    case Chip::to_do: return row.progress == ProgressGroup::to_do;
    case Chip::no_link: return row.progress == ProgressGroup::without_link;
    case Chip::bad_domain: return row.domain && creator_list::is_undeliverable(*row.domain);
  }
  return true;
}

QString pending_text(RowStanding row) {
  return row.progress == ProgressGroup::without_link ? QStringLiteral("No link") : QStringLiteral("To do");
}

RowStanding row_standing(const QModelIndex& index) {
  // Asks through data() and its roles, so an index of a proxy gives the same answer as one of the
  // model itself.
  RowStanding row{static_cast<ResultKind>(index.data(ResultsModel::KIND_ROLE).toInt()),
                  static_cast<ProgressGroup>(index.data(ResultsModel::PROGRESS_ROLE).toInt()),
                  {}};
  // An invalid variant means that there is no verdict. It is tested before toInt(), which would
  // turn it into 0 and so into a real DomainState.
  if (const QVariant domain = index.data(ResultsModel::DOMAIN_ROLE); domain.isValid())
    row.domain = static_cast<DomainState>(domain.toInt());
  return row;
}

DomainMark domain_mark(RowStanding row) noexcept {
  // A row without a verdict and a row with a good one both get no mark, so a missing mark does not
  // tell that the domain was checked.
  if (!row.domain || *row.domain == DomainState::receives_mail) return DomainMark::none;
  return creator_list::is_undeliverable(*row.domain) ? DomainMark::bounces : DomainMark::unknown;
}

void ResultsModel::set_table(creator_list::CreatorTable table, std::filesystem::path path,
                             platform::FileVersion version) {
  beginResetModel();
  // Compared before path_ is overwritten below. Reasons are keyed by row index, so those of
  // another file would appear beside the wrong creators. On the first load path_ has no value and
  // differs from whatever path comes in.
  if (path_ != path) reasons_.clear();
  table_ = std::move(table);
  path_ = std::move(path);
  version_ = version;
  // Both positions are found before the loop, because standing_of_row reads domain_index_. The
  // counts are zeroed for the same loop, which only adds to them.
  source_index_ = creator_list::email_source_column(table_);
  domain_index_ = creator_list::email_domain_column(table_);
  usernames_.clear();
  standings_.clear();
  chip_counts_ = {};
  usernames_.reserve(table_.rows.size());
  standings_.reserve(table_.rows.size());
  for (std::size_t index = 0; index < table_.rows.size(); ++index) {
    const creator_list::CreatorRows::Row row = table_.rows[index];
    usernames_.push_back(
        creator_list::username_from_link(platform::trim_white_space(row[table_.link_index])));
    standings_.push_back(standing_of_row(index, creator_list::result_kind(row[table_.email_index])));
    count(standings_.back(), true);
  }
  active_row_.reset();
  endResetModel();
}

RowStanding ResultsModel::standing_of_row(std::size_t index, creator_list::ResultKind kind) const {
  const creator_list::CreatorRows::Row row = table_.rows[index];
  RowStanding standing{kind, creator_list::progress_group(table_, row, kind), {}};
  // The cell speaks of the address beside it; next to any other result it says nothing.
  if (kind == ResultKind::address && domain_index_ && *domain_index_ < row.size()) {
    // A row with fewer cells than the header, or a cell that does not parse as a verdict, leaves
    // the standing without a domain. data() relies on this when it builds the tooltip.
    if (const auto cell = creator_list::read_email_domain_cell(row[*domain_index_]))
      standing.domain = cell->state;
  }
  return standing;
}

// Adding and removing run the same test, so a row must be taken away with exactly the standing it
// was added with; otherwise a count drifts, and below zero it would wrap round, being unsigned.
void ResultsModel::count(RowStanding row, bool add) noexcept {
  for (std::size_t chip = 0; chip < CHIP_COUNT; ++chip) {
    if (!chip_takes(static_cast<Chip>(chip), row)) continue;
    if (add) {
      ++chip_counts_[chip];
    } else {
      --chip_counts_[chip];
    }
  }
}

void ResultsModel::update_result(std::size_t index, const std::string& result,
                                 const std::string& email_source, const std::string& reason,
                                 const std::string& email_domain) {
  // An index past the end of the list is ignored, before it can leave a reason behind for a row
  // that does not exist.
  if (index >= table_.rows.size()) return;
  if (reason.empty()) {
    reasons_.erase(index);
  } else {
    reasons_[index] = reason;
  }
  // The cells are written before the standing is worked out, since standing_of_row reads the row
  // back from the table.
  table_.rows.set(index, table_.email_index, result);
  if (source_index_ && *source_index_ < table_.rows[index].size())
    table_.rows.set(index, *source_index_, email_source);
  // A run that checks domains adds the column to the file with its first
  // save; the table shown gets it here until the list is loaded again.
  if (!email_domain.empty()) {
    if (!domain_index_) add_domain_column();
    table_.rows.set(index, *domain_index_, email_domain);
  }
  // Out with the old standing, in with the new. When a row to do turns into an address, To do goes
  // from 5 to 4, E-mails from 2 to 3, and All from 9 to 8 and back to 9.
  count(standings_[index], false);
  standings_[index] = standing_of_row(index, creator_list::result_kind(result));
  count(standings_[index], true);
  const int model_row = static_cast<int>(index);
  emit dataChanged(this->index(model_row, 0), this->index(model_row, columnCount() - 1));
}

// Appending leaves the positions of the other columns valid, source_index_ among them. The header,
// every row, the table's own index and domain_index_ have to agree afterwards. The view shows
// verdicts as marks and tooltips, not as a column, so columnCount() stays the same and no column
// insertion is announced.
void ResultsModel::add_domain_column() {
  const std::size_t column = table_.header.size();
  table_.header.emplace_back(creator_list::EMAIL_DOMAIN_HEADER);
  table_.rows.insert_columns(column, 1, [](std::size_t, std::size_t) { return std::string(); });
  table_.email_domain_index = column;
  domain_index_ = column;
}

void ResultsModel::set_active_row(std::optional<std::size_t> index) {
  const std::optional<std::size_t> previous = active_row_;
  active_row_ = index;
  // The row just left and the row just entered both need repainting. Either may be absent, as at
  // the start and end of a run. Naming ACTIVE_ROLE tells views that no text has changed.
  for (const std::optional<std::size_t>& changed : {previous, index}) {
    if (!changed || *changed >= table_.rows.size()) continue;
    const int model_row = static_cast<int>(*changed);
    emit dataChanged(this->index(model_row, 0), this->index(model_row, columnCount() - 1), {ACTIVE_ROLE});
  }
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The source column is last in the enum, so leaving it out shifts no other column. Details is
  // always counted here; the panel hides it in the view.
  return source_index_.has_value() ? source_column + 1 : details_column + 1;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= table_.rows.size()) return {};
  const auto row_index = static_cast<std::size_t>(index.row());
  const creator_list::CreatorRows::Row row = table_.rows[row_index];
  if (role == KIND_ROLE) return static_cast<int>(standings_[row_index].result);
  if (role == PROGRESS_ROLE) return static_cast<int>(standings_[row_index].progress);
  if (role == DOMAIN_ROLE) {
    const std::optional<DomainState> domain = standings_[row_index].domain;
    return domain ? QVariant(static_cast<int>(*domain)) : QVariant();
  }
  // An active_row_ without a value equals no index, so no row is active then.
  if (role == ACTIVE_ROLE) return active_row_ == row_index;
  if (role == Qt::TextAlignmentRole && index.column() == row_number_column)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const auto reason = reasons_.find(row_index);
  if (role == Qt::ToolTipRole && index.column() == result_column) {
    QStringList lines;
    if (standings_[row_index].domain) {
      // Both dereferences depend on standing_of_row: it sets a domain only when the column exists,
      // the row reaches it and the cell parses. Changing that cell without renewing the standing
      // would break this.
      const QString domain = domain_tooltip(*creator_list::read_email_domain_cell(row[*domain_index_]));
      if (!domain.isEmpty()) lines << domain;
    }
    if (reason != reasons_.end()) lines << from_utf8(reason->second);
    // With nothing to explain, the tooltip goes on to the switch and gives the cell's own text, as
    // it does in the other columns. That lets a text cut short by a narrow column be read whole.
    if (!lines.isEmpty()) return lines.join(QLatin1Char('\n'));
  }
  switch (index.column()) {
    case row_number_column: return static_cast<qlonglong>(row_index) + runs::FIRST_CREATOR_ROW;
    case username_column: return from_utf8(usernames_[row_index]);
    case link_column: return from_utf8(platform::trim_white_space(row[table_.link_index]));
    case result_column: return from_utf8(platform::trim_white_space(row[table_.email_index]));
    case details_column: return reason != reasons_.end() ? from_utf8(reason->second) : QString();
    case source_column:
      return source_index_ && *source_index_ < row.size() ? from_utf8(row[*source_index_]) : QString();
    default: return {};
  }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case row_number_column: return QStringLiteral("Row");
    case username_column: return QStringLiteral("Username");
    case link_column: return QStringLiteral("Profile link");
    case result_column: return QStringLiteral("Result");
    case details_column: return QStringLiteral("Details");
    // The file's "Email Source", in short: the table has little room.
    case source_column: return QStringLiteral("Source");
    default: return {};
  }
}

void ResultsFilter::set_chip(Chip chip) {
  chip_ = chip;
  // Has filterAcceptsRow run again over the rows, so the proxy's rowCount() is right as soon as
  // this returns.
  invalidateFilter();
}

void ResultsFilter::set_search(const QString& text) {
  search_ = text.trimmed();
  invalidateFilter();
}

bool ResultsFilter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  const QAbstractItemModel& model = *sourceModel();
  const RowStanding row = row_standing(model.index(source_row, 0, source_parent));
  if (!chip_takes(chip_, row)) return false;
  if (search_.isEmpty()) return true;
  const auto matches = [&](int column) {
    return model.index(source_row, column, source_parent)
        .data()
        .toString()
        .contains(search_, Qt::CaseInsensitive);
  };
  // The result text is searched for addresses alone, so typing "log" does not bring up rows whose
  // result is "Need Log In".
  return matches(ResultsModel::username_column) ||
         (row.result == ResultKind::address && matches(ResultsModel::result_column));
}

bool ResultsFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Compared as numbers, not as text, which keeps row 9 before row 10.
  if (left.column() == ResultsModel::row_number_column)
    return left.data().toLongLong() < right.data().toLongLong();
  if (left.column() == ResultsModel::result_column) {
    const int left_rank = result_rank(row_standing(left));
    const int right_rank = result_rank(row_standing(right));
    // Rows of equal rank go on to the text comparison, so addresses stand in alphabetical order
    // among themselves, and so do errors.
    if (left_rank != right_rank) return left_rank < right_rank;
  }
  return collator_.compare(left.data().toString(), right.data().toString()) < 0;
}

}  // namespace pellmoor::scraper
