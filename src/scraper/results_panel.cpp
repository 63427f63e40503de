/*
 * Builds the results area and keeps its table, chip figures and column widths in step with the
 * model. show_table hands a list to model_, measures its texts into fitted_ and has
 * lay_out_columns share out the width; later changes to a row reach fit_result and refresh_counts
 * through dataChanged. The chips and the search box act on filter_, which stands between model_
 * and the view, so an index from the view must pass through mapToSource before it names a row of
 * the list. Links, log lines, refusals and the file dialog go out through hooks_.
 */
#include "scraper/results_panel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "creator_list/email_export.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/unicode.h"
#include "runs/run_start.h"
#include "scraper/palette.h"
#include "scraper/qt_paths.h"
#include "scraper/widest_text.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {
namespace {

using creator_list::ResultKind;

struct ChipLabel {
  Chip chip;
  const char* text;
};
// The order must be that of the Chip enum: chips_ is filled by position in this array but also
// looked up by the enum's value, as for no_link and bad_domain. An entry out of place would hide
// or check the wrong button.
constexpr std::array<ChipLabel, CHIP_COUNT> CHIPS{{
    {Chip::all, "All"},
    {Chip::emails, "E-mails"},
    {Chip::need_log_in, "Need log in"},
    {Chip::errors, "Errors"},
    {Chip::to_do, "To do"},
    {Chip::no_link, "No link"},
    {Chip::bad_domain, "Bad domain"},
}};

// Column widths: a cell's text has 8 pixels on either side, a result pill 4
// before it and 10 inside either end.
constexpr int CELL_PADDING = 16;
// Must cover what paint() draws around the text: 4 before the pill and 21 within it, which leaves
// one pixel over. A smaller value would cut the pill of the widest result.
constexpr int PILL_PADDING = 26;
constexpr int SORT_ARROW_WIDTH = 18;
constexpr int HEADING_MARGIN = 8;
// No result or username widens its column beyond these. A link keeps the
// roomier width from the username, and only the least from a whole result:
// the row's username already names it, and a click on the link opens it.
constexpr int RESULT_CAP = 300;
constexpr int USERNAME_CAP = 160;
constexpr int LINK_ROOMY_WIDTH = 72;
constexpr int LINK_LEAST_WIDTH = 40;
// The Details column, when shown, is as wide as a reason of a few words.
constexpr int DETAILS_WIDTH = 220;

// After an address whose domain check found a fault or gave no answer.
const QString DOMAIN_MARK = QStringLiteral("\u26A0");
constexpr int DOMAIN_MARK_GAP = 5;

// Takes the metrics of the font the address is drawn in, since the mark is drawn in the same one.
// With a mark 12 pixels wide the room is 17.
int domain_mark_room(const QFontMetrics& metrics) {
  return DOMAIN_MARK_GAP + metrics.horizontalAdvance(DOMAIN_MARK);
}

// Painting and measuring both take their font from here. Addresses are bold and so wider; a width
// measured in the plain font would cut them short.
QFont result_font(ResultKind kind) {
  return ui_font(11, kind == ResultKind::address);
}

struct PillColors {
  std::string_view fill;
  std::string_view text;
};

// The views point at string literals and constants, so they stay valid after the return. A row
// without a result leaves the switch for the quietest pair.
PillColors pill_colors(ResultKind kind) {
  switch (kind) {
    case ResultKind::address: return {"#173F33", UI_COLORS.green};
    case ResultKind::need_log_in: return {"#1B2C4D", UI_COLORS.blue};
    case ResultKind::error: return {STOP_FILL, STOP_TEXT};
    case ResultKind::no_address: return {UI_COLORS.panel_alt, UI_COLORS.muted};
    case ResultKind::not_looked_up: break;
  }
  return {UI_COLORS.input, UI_COLORS.muted};
}

// Results as coloured pills of their kind; the row in work on a lighter fill.
class ResultDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Filled before the cell's content, so that text and pill are drawn on top of the lighter row.
    if (index.data(ResultsModel::ACTIVE_ROLE).toBool()) {
      painter->fillRect(option.rect, to_color(UI_COLORS.panel_alt));
      // Moves the right edge in until 3 pixels remain: with a cell 60 wide the edge moves by -57.
      // The result is a narrow green bar at the start of the row.
      if (index.column() == 0)
        painter->fillRect(option.rect.adjusted(0, 0, 3 - option.rect.width(), 0), to_color(UI_COLORS.green));
    }
    if (index.column() != ResultsModel::result_column) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const RowStanding row = row_standing(index);
    // The pending wording exists in the painting alone; the model's cell keeps what the CSV holds.
    // fit_columns therefore has to measure pending_text() separately.
    const QString text =
        row.result == ResultKind::not_looked_up ? pending_text(row) : index.data().toString();
    const PillColors colors = pill_colors(row.result);
    const DomainMark mark = domain_mark(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(result_font(row.result));
    const QFontMetrics metrics(painter->font());
    const int mark_room = mark == DomainMark::none ? 0 : domain_mark_room(metrics);
    // The text is shortened before the pill is sized, so the pill closes around what is shown and
    // the mark keeps its room. In a column 200 wide, an address without a mark gets 174 pixels.
    const QString shown =
        metrics.elidedText(text, Qt::ElideRight, option.rect.width() - PILL_PADDING - mark_room);
    // Sized from the text: 100 pixels without a mark give a pill 121 wide. Its height of 20 is
    // twice the corner radius used below, which makes the ends half circles.
    const QRectF pill(option.rect.left() + 4, option.rect.center().y() - 10,
                      metrics.horizontalAdvance(shown) + mark_room + 21, 20);
    QPainterPath path;
    path.addRoundedRect(pill, 10, 10);
    painter->fillPath(path, to_color(colors.fill));
    painter->setPen(to_color(colors.text));
    // Text goes to the left end and the mark to the right end of the same rectangle. They do not
    // meet, because mark_room was added to the pill's width.
    const QRectF inside = pill.adjusted(10, 0, -10, 0);
    painter->drawText(inside, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (mark != DomainMark::none) {
      painter->setPen(to_color(mark == DomainMark::bounces ? WARNING_TEXT : UI_COLORS.muted));
      painter->drawText(inside, Qt::AlignVCenter | Qt::AlignRight, DOMAIN_MARK);
    }
    painter->restore();
  }
};

// Enter on a row opens it, as a double-click does.
class ResultsTableView : public QTableView {
 public:
  // Plain callbacks that may be left empty; both are tested before a call. on_activate receives an
  // index of the view's model, which is the filter.
  std::function<void(const QModelIndex&)> on_activate;
  std::function<void()> on_resize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // The base class handles the event first, so the callback finds the table's own resizing done
    // when it shares out the width.
    QTableView::resizeEvent(event);
    if (on_resize) on_resize();
  }

  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
        on_activate) {
      on_activate(currentIndex());
      return;
    }
    QTableView::keyPressEvent(event);
  }
};

// The corner radius of 13 is half the fixed height of 26 that the constructor gives a chip; the
// two have to change together to keep the ends round.
QString chip_style() {
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 13px;"
             " padding: 0 9px; }"
             "QPushButton:hover { border-color: %2; }"
             "QPushButton:checked { background: %4; color: %5; border-color: %4; }"
             "QPushButton:focus { border: 2px solid %6; }")
      .arg(to_qstring(UI_COLORS.input), to_qstring(UI_COLORS.muted), to_qstring(UI_COLORS.border),
           to_qstring(UI_COLORS.green), to_qstring(UI_COLORS.background), to_qstring(UI_COLORS.blue));
}

QString table_style() {
  // The item padding of 8 on either side is what CELL_PADDING counts as 16, so a change here needs
  // one there. The scroll bar's style is appended after arg() has run, so a percent sign in it
  // would not be taken for a placeholder.
  return QStringLiteral(
             "QTableView { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
             " selection-background-color: %4; selection-color: %2; }"
             "QHeaderView::section { background: %5; color: %6; border: none; border-bottom: 1px solid %3;"
             " padding: 6px 8px; font-weight: bold; }"
             "QTableView::item { padding: 0 8px; }"
             "QTableCornerButton::section { background: %5; border: none; }")
             .arg(to_qstring(UI_COLORS.input), to_qstring(UI_COLORS.text), to_qstring(UI_COLORS.border),
                  to_qstring(THEME_ACCENT_HOVER), to_qstring(UI_COLORS.panel), to_qstring(UI_COLORS.muted)) +
         slim_scroll_bar_style();
}

// A refusal in the Stop button's colours, a report in the panel's.
QString notice_style(std::string_view fill, std::string_view text) {
  // The first two places take the notice's fill and text, which change with its tone; the hover
  // and focus colours are the same for both tones.
  return QStringLiteral(
             "QFrame#results_notice { background: %1; border-radius: 8px; }"
             "QLabel { color: %2; }"
             "QPushButton { background: transparent; color: %2; border: none; padding: 0 4px; }"
             "QPushButton:hover { color: %3; }"
             "QPushButton:focus { border: 1px solid %4; border-radius: 4px; }")
      .arg(to_qstring(fill), to_qstring(text), to_qstring(UI_COLORS.text), to_qstring(UI_COLORS.blue));
}

QString from_std(const std::string& text) {
  return QString::fromStdString(text);
}

// "1 e-mail", "2 e-mails": plain digits, as log lines have them.
QString emails_text(std::size_t count) {
  return QStringLiteral("%1 %2").arg(count).arg(to_qstring(platform::noun_for(count, "e-mail", "e-mails")));
}

}  // namespace

ResultsPanel::ResultsPanel(ResultsPanelHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), model_(this), filter_(this) {
  setObjectName(QStringLiteral("results_panel"));
  // The filter is joined to the model before the panel connects to dataChanged at the end of this
  // constructor. Slots run in the order they were connected, so the filter has taken in a change
  // before the panel counts its rows.
  filter_.setSourceModel(&model_);
  auto* column = make_column(this);
  column->setSpacing(10);

  notice_ = make_frame(QStringLiteral("results_notice"), "transparent", 0);
  set_style_sheet(notice_, notice_style(STOP_FILL, STOP_TEXT));
  auto* notice_layout = make_row(notice_);
  notice_layout->setContentsMargins(12, 7, 6, 7);
  notice_text_ = make_label(QString(), ui_font(11, false), STOP_TEXT);
  notice_text_->setObjectName(QStringLiteral("results_notice_text"));
  notice_text_->setWordWrap(true);
  notice_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice_layout->addWidget(notice_text_, 1);
  auto* dismiss = new QPushButton(QStringLiteral("\u2715"));
  dismiss->setObjectName(QStringLiteral("results_notice_dismiss"));
  dismiss->setAccessibleName(QStringLiteral("Dismiss message"));
  dismiss->setFont(ui_font(12, true));
  dismiss->setCursor(Qt::PointingHandCursor);
  connect(dismiss, &QPushButton::clicked, this, &ResultsPanel::clear_notice);
  notice_layout->addWidget(dismiss, 0, Qt::AlignTop);
  notice_->hide();
  column->addWidget(notice_);

  auto* chip_row = new QWidget;
  auto* chip_layout = make_row(chip_row);
  chip_layout->setSpacing(6);
  auto* chip_group = new QButtonGroup(this);
  // Checking one chip unchecks the one before it. choose_chip and refresh_counts rely on this to
  // have exactly one chip chosen.
  chip_group->setExclusive(true);
  for (std::size_t i = 0; i < CHIPS.size(); ++i) {
    auto* chip = new QPushButton;
    chip->setCheckable(true);
    chip->setFont(ui_font(10, true));
    chip->setFixedHeight(26);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set_style_sheet(chip, chip_style());
    chip->setCursor(Qt::PointingHandCursor);
    chip->setObjectName(QStringLiteral("chip_%1").arg(i));
    chip_group->addButton(chip);
    chip_layout->addWidget(chip);
    // The index is captured by value, as the loop variable is gone by the time of a click. clicked
    // is not emitted by setChecked(), so choose_chip can check a chip without calling itself.
    connect(chip, &QPushButton::clicked, this, [this, i] { choose_chip(CHIPS[i].chip); });
    chips_[i] = chip;
  }
  chips_[0]->setChecked(true);
  // Shown only for a list that has such rows, or whose domains were checked.
  chips_[static_cast<std::size_t>(Chip::no_link)]->hide();
  chips_[static_cast<std::size_t>(Chip::bad_domain)]->hide();
  chip_layout->addStretch(1);
  column->addWidget(chip_row);

  auto* view = new ResultsTableView;
  view->on_activate = [this](const QModelIndex& index) { open_row(index); };
  view->on_resize = [this] { lay_out_columns(); };
  table_ = view;
  table_->setObjectName(QStringLiteral("results_table"));
  table_->setAccessibleName(QStringLiteral("Creator results"));
  table_->setModel(&filter_);
  table_->setItemDelegate(new ResultDelegate(table_));
  table_->setSortingEnabled(true);
  // The arrow moves to another heading when the sort changes, and lay_out_columns reserves room
  // for it in that heading alone.
  connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
          [this] { lay_out_columns(); });
  table_->sortByColumn(ResultsModel::row_number_column, Qt::AscendingOrder);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  // Tab leaves the table for the next control instead of walking its cells.
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(false);
  table_->setFont(ui_font(11, false));
  table_->verticalHeader()->hide();
  // Fixed row heights keep 100,000 rows as cheap to scroll as 100.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(28);
  table_->horizontalHeader()->setFont(ui_font(10, true));
  table_->horizontalHeader()->setHighlightSections(false);
  // Over their cells' text, so that a narrow column cuts its heading at the end.
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& at) { show_column_menu(table_->horizontalHeader()->mapToGlobal(at)); });
  // With no horizontal scroll bar, columns wider than the viewport could not be reached, which is
  // why lay_out_columns divides up the width that is there.
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Cuts long links in the middle, so their start and end stay readable. Results are not affected:
  // the delegate shortens them at the end itself.
  table_->setTextElideMode(Qt::ElideMiddle);
  set_style_sheet(table_, table_style());
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { open_row(index); });
  column->addWidget(table_, 1);

  auto* action_row = new QWidget;
  auto* action_layout = make_row(action_row);
  action_layout->setSpacing(8);
  search_ = make_entry(QStringLiteral("Search username or e-mail"), ui_font(11, false), 32, 200);
  search_->setObjectName(QStringLiteral("results_search"));
  search_->setClearButtonEnabled(true);
  search_->setAccessibleName(QStringLiteral("Search username or e-mail"));
  // The filter is changed first, because the "shown" figure is read from its row count.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    filter_.set_search(text);
    refresh_counts();
  });
  action_layout->addWidget(search_, 1);
  shown_label_ = make_label(QString(), ui_font(10, false), UI_COLORS.muted);
  shown_label_->setObjectName(QStringLiteral("results_shown"));
  action_layout->addWidget(shown_label_);
  auto* copy_btn = make_button(QStringLiteral("Copy e-mails"), ui_font(11, true),
                               {UI_COLORS.panel_alt, UI_COLORS.border, UI_COLORS.text}, 0, 32);
  copy_btn->setObjectName(QStringLiteral("copy_emails_btn"));
  connect(copy_btn, &QPushButton::clicked, this, &ResultsPanel::copy_emails);
  action_layout->addWidget(copy_btn);
  auto* export_btn = make_button(QStringLiteral("Export e-mails\u2026"), ui_font(11, true),
                                 {UI_COLORS.green, UI_COLORS.green_hover, UI_COLORS.background}, 0, 32);
  export_btn->setObjectName(QStringLiteral("export_emails_btn"));
  connect(export_btn, &QPushButton::clicked, this, &ResultsPanel::export_emails);
  action_layout->addWidget(export_btn);
  column->addWidget(action_row);

  auto* domain_row = new QWidget;
  auto* domain_layout = make_row(domain_row);
  domain_layout->setSpacing(8);
  check_domains_btn_ = make_button(QStringLiteral("Check domains"), ui_font(11, true),
                                   {UI_COLORS.panel_alt, UI_COLORS.border, UI_COLORS.text}, 0, 28);
  check_domains_btn_->setObjectName(QStringLiteral("check_domains_btn"));
  check_domains_btn_->setToolTip(QStringLiteral(
      "Ask DNS whether the domain of every address in the list receives mail, and save the "
      "verdicts in the CSV's Email Domain column. Only domains are checked, never mailboxes."));
  domain_layout->addWidget(check_domains_btn_);
  domain_layout->addStretch(1);
  skip_bad_domains_ = make_check_box(
      QStringLiteral("Skip bad domains"), QStringLiteral("skip_bad_domains_check"),
      QStringLiteral("Copy e-mails and Export e-mails leave out the addresses whose domain cannot receive "
                     "mail: no such domain, no mail server, or refuses mail."));
  // Shown only for a list whose domains were checked.
  skip_bad_domains_->hide();
  domain_layout->addWidget(skip_bad_domains_);
  column->addWidget(domain_row);

  // The model emits this for one row at a time, so the first index is enough. It is an index of
  // the model, not of the filter, which is what fit_result expects. A change of the active row
  // comes through here as well.
  connect(&model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first) {
    fit_result(first.row());
    refresh_counts();
  });
  // Comes last because it touches the chips, the check box and the label built above. It also
  // gives the chips their first texts.
  refresh_counts();
}

void ResultsPanel::show_table(creator_list::CreatorTable table, std::filesystem::path path,
                              platform::FileVersion version) {
  // Decided before set_table, which takes the path over and replaces the one it is compared with.
  const bool same_file = model_.path() == path;
  const int scrolled = table_->verticalScrollBar()->value();
  model_.set_table(std::move(table), std::move(path), version);
  // The model's reset sends the view back to the top. For a reload of the same file the old
  // position is put back; another file starts at its beginning.
  if (same_file) table_->verticalScrollBar()->setValue(scrolled);
  QHeaderView& header = *table_->horizontalHeader();
  // The first call sets the mode of every section, so the link's Stretch has to follow it. The
  // other columns keep the widths that lay_out_columns gives them.
  header.setSectionResizeMode(QHeaderView::Interactive);
  header.setSectionResizeMode(ResultsModel::link_column, QHeaderView::Stretch);
  table_->setColumnHidden(ResultsModel::details_column, !details_shown_);
  fit_columns();
  refresh_counts();
}

// Goes through the whole list once per load and notes in fitted_ what each column would like,
// without regard to the room. lay_out_columns weighs these wishes against the viewport, so a
// resize needs no new measuring.
void ResultsPanel::fit_columns() {
  const creator_list::CreatorTable& table = model_.table();
  // Measures the number of the last row, which has the most digits. The last index is the row
  // count less one, hence the "- 1" beside FIRST_CREATOR_ROW.
  fitted_[ResultsModel::row_number_column] =
      QFontMetrics(table_->font())
          .horizontalAdvance(QString::number(model_.rowCount() + runs::FIRST_CREATOR_ROW - 1)) +
      CELL_PADDING;

  WidestText usernames(table_->font(), USERNAME_CAP - CELL_PADDING);
  for (const std::string& name : model_.usernames()) usernames.add(name);
  fitted_[ResultsModel::username_column] = usernames.width() + CELL_PADDING;

  const int mark_room = domain_mark_room(QFontMetrics(result_font(ResultKind::address)));
  WidestText addresses(result_font(ResultKind::address), RESULT_CAP - PILL_PADDING);
  // The limit is lower by the mark's room, so that text, mark and padding together stay within
  // RESULT_CAP. With a room of 17 it is 300 - 26 - 17 = 257, against 274 for an address without a
  // mark.
  WidestText marked_addresses(result_font(ResultKind::address), RESULT_CAP - PILL_PADDING - mark_room);
  // The error's font stands for the other kinds too, since result_font tells only addresses from
  // the rest.
  WidestText other_results(result_font(ResultKind::error), RESULT_CAP - PILL_PADDING);
  // "To do" and "No link" are measured once, if they are shown at all.
  std::optional<RowStanding> to_do;
  // Holds one such row as a sample. pending_text depends on the standing alone, so one measurement
  // serves however many rows are pending.
  std::optional<RowStanding> no_link;
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    const RowStanding standing = model_.standing(row);
    if (standing.result == ResultKind::not_looked_up) {
      (standing.progress == creator_list::ProgressGroup::without_link ? no_link : to_do) = standing;
      continue;
    }
    WidestText& widest = standing.result != ResultKind::address      ? other_results
                         : domain_mark(standing) == DomainMark::none ? addresses
                                                                     : marked_addresses;
    widest.add(platform::trim_white_space(table.rows[row][table.email_index]));
  }
  for (const std::optional<RowStanding>& pending : {to_do, no_link}) {
    if (pending) other_results.add(pending_text(*pending));
  }
  // A list without marked addresses gets 0 here, not the mark's bare room, so the column is not
  // widened for a mark that nobody sees.
  const int marked = marked_addresses.width() > 0 ? marked_addresses.width() + mark_room : 0;
  fitted_[ResultsModel::result_column] =
      std::max({addresses.width(), marked, other_results.width()}) + PILL_PADDING;

  // Without a source column the entry keeps an earlier list's width, which does no harm:
  // lay_out_columns reads it only when the model has that column.
  if (const std::optional<std::size_t> source = model_.source_index()) {
    WidestText sources(table_->font(), RESULT_CAP);
    for (const creator_list::CreatorRows::Row row : table.rows) sources.add(row[*source]);
    fitted_[ResultsModel::source_column] = sources.width() + CELL_PADDING;
  }
  lay_out_columns();
}

// Measures just the row that changed, so a result saved during a run does not cost a pass over the
// whole list. `row` is a row of the model.
void ResultsPanel::fit_result(int row) {
  const QModelIndex result = model_.index(row, ResultsModel::result_column);
  const RowStanding standing = row_standing(result);
  const QFontMetrics metrics(result_font(standing.result));
  const int mark_room = domain_mark(standing) == DomainMark::none ? 0 : domain_mark_room(metrics);
  const int width =
      std::min(metrics.horizontalAdvance(result.data().toString()) + mark_room, RESULT_CAP - PILL_PADDING) +
      PILL_PADDING;
  // Widens and never narrows, so the columns do not jump about while results come in. The next
  // load measures afresh. For example, a text of 180 needs 206 and moves a column fitted at 190.
  if (width <= fitted_[ResultsModel::result_column]) return;
  fitted_[ResultsModel::result_column] = width;
  lay_out_columns();
}

void ResultsPanel::lay_out_columns() {
  if (model_.columnCount() == 0) return;
  const QHeaderView& header = *table_->horizontalHeader();
  // A heading shows whole, the sorted one with its arrow; the link's may be cut.
  const auto heading = [&](int column) {
    return header.fontMetrics().horizontalAdvance(model_.headerData(column, Qt::Horizontal).toString()) +
           CELL_PADDING + HEADING_MARGIN + (header.sortIndicatorSection() == column ? SORT_ARROW_WIDTH : 0);
  };
  // A column wants at least its whole heading, even when its cells are all short or empty.
  const auto wanted = [&](int column) {
    return std::max(fitted_[static_cast<std::size_t>(column)], heading(column));
  };
  const bool has_source = model_.columnCount() > ResultsModel::source_column;
  // The viewport's width leaves out a vertical scroll bar that takes up space, so the columns do
  // not run beneath it.
  const int room = table_->viewport()->width();
  // These columns do not give way. What they leave is divided between result, username and link.
  const int fixed = wanted(ResultsModel::row_number_column) + (details_shown_ ? DETAILS_WIDTH : 0) +
                    (has_source ? wanted(ResultsModel::source_column) : 0);
  const int least_username = heading(ResultsModel::username_column);
  // The result first, whole when the room allows; the username next; the link takes the rest.
  const int result = std::max(
      heading(ResultsModel::result_column),
      std::min(wanted(ResultsModel::result_column), room - fixed - least_username - LINK_LEAST_WIDTH));
  // The lower bound cannot exceed the upper one, as wanted() is at least the heading; std::clamp
  // requires that. Take fixed 56, a username heading of 90 and wishes of 300 and 160. A room of
  // 700 gives result 300, username 160 and link 184. A room of 400 gives result 214, username 90
  // and link 40, which is LINK_LEAST_WIDTH.
  const int username = std::clamp(room - fixed - result - LINK_ROOMY_WIDTH, least_username,
                                  wanted(ResultsModel::username_column));
  table_->setColumnWidth(ResultsModel::row_number_column, wanted(ResultsModel::row_number_column));
  table_->setColumnWidth(ResultsModel::username_column, username);
  table_->setColumnWidth(ResultsModel::result_column, result);
  // Set even while the column is hidden, so that it has its width when it is shown. The link gets
  // no call here, as its Stretch mode takes up the remainder.
  table_->setColumnWidth(ResultsModel::details_column, DETAILS_WIDTH);
  if (has_source) table_->setColumnWidth(ResultsModel::source_column, wanted(ResultsModel::source_column));
}

void ResultsPanel::choose_chip(Chip chip) {
  // Needed when the choice comes from refresh_counts and not from a click; after a click the
  // button is already checked.
  chips_[static_cast<std::size_t>(chip)]->setChecked(true);
  filter_.set_chip(chip);
  refresh_counts();
}

void ResultsPanel::show_column_menu(const QPoint& at) {
  QMenu menu(this);
  QAction* details = menu.addAction(QStringLiteral("Details"));
  details->setObjectName(QStringLiteral("details_column_action"));
  details->setCheckable(true);
  details->setChecked(details_shown_);
  connect(details, &QAction::toggled, this, &ResultsPanel::set_details_shown);
  // Returns once the menu is closed, so the menu on the stack outlives the toggled signal that it
  // sends.
  menu.exec(at);
}

void ResultsPanel::set_details_shown(bool shown) {
  // Stored before the layout runs, because lay_out_columns reads it to set DETAILS_WIDTH aside. It
  // also lets show_table apply the choice to the next list.
  details_shown_ = shown;
  table_->setColumnHidden(ResultsModel::details_column, !shown);
  lay_out_columns();
}

void ResultsPanel::refresh_counts() {
  for (std::size_t i = 0; i < CHIPS.size(); ++i) {
    // Chip figures cover the whole list, whatever the search box holds; the "shown" label below
    // counts what passes both chip and search.
    const std::size_t count = model_.chip_count(CHIPS[i].chip);
    const QString grouped = from_std(platform::group_thousands(count));
    chips_[i]->setText(QStringLiteral("%1  %2").arg(QLatin1String(CHIPS[i].text), grouped));
    chips_[i]->setAccessibleName(QStringLiteral("%1: %2 %3")
                                     .arg(QLatin1String(CHIPS[i].text), grouped,
                                          to_qstring(platform::noun_for(count, "creator", "creators"))));
  }
  QPushButton* no_link = chips_[static_cast<std::size_t>(Chip::no_link)];
  no_link->setVisible(model_.chip_count(Chip::no_link) > 0);
  QPushButton* bad_domain = chips_[static_cast<std::size_t>(Chip::bad_domain)];
  bad_domain->setVisible(model_.has_domain_column());
  skip_bad_domains_->setVisible(model_.has_domain_column());
  // isHidden() tells that the button itself was hidden. Testing isVisible() would also fail while
  // the panel is not yet on screen, and would drop the user's choice. A chosen chip that has gone
  // would leave the table filtered with no button to show why.
  if ((no_link->isHidden() && no_link->isChecked()) || (bad_domain->isHidden() && bad_domain->isChecked())) {
    // Comes back into this method through choose_chip, which writes the label. It ends there,
    // because All is never hidden and checking it unchecks the others.
    choose_chip(Chip::all);
    return;
  }
  shown_label_->setText(
      QStringLiteral("%1 shown")
          .arg(from_std(platform::group_thousands(static_cast<std::size_t>(filter_.rowCount())))));
}

void ResultsPanel::open_row(const QModelIndex& index) {
  const QModelIndex source = filter_.mapToSource(index);
  // Read from the model's link column, so a double-click on another cell of the row opens the same
  // link. A row with an empty link does nothing.
  const QString link = model_.index(source.row(), ResultsModel::link_column).data().toString();
  if (!link.isEmpty() && hooks_.open_url) hooks_.open_url(link);
}

void ResultsPanel::copy_emails() {
  // Called before row numbers are collected: if the list is replaced during the call, numbers
  // taken earlier could name other creators.
  hooks_.refresh_list();
  std::vector<std::size_t> rows;
  // Collects the rows that the chip and the search let through, in the order shown, as rows of the
  // model. Choosing a chip therefore changes what is copied.
  rows.reserve(static_cast<std::size_t>(filter_.rowCount()));
  for (int row = 0; row < filter_.rowCount(); ++row)
    rows.push_back(static_cast<std::size_t>(filter_.mapToSource(filter_.index(row, 0)).row()));
  const std::vector<creator_list::FoundEmail> found =
      creator_list::distinct_emails(model_.table(), rows, email_filter());
  QString text;
  for (const creator_list::FoundEmail& email : found) text += from_std(email.address) + QLatin1Char('\n');
  // Each address ends with a line break, the last one too. When none is found, the clipboard is
  // still set, to an empty text.
  QApplication::clipboard()->setText(text);
  clear_notice();
  hooks_.log(
      QStringLiteral("[*] Copied %1 to the clipboard%2.").arg(emails_text(found.size()), left_out_note()));
}

void ResultsPanel::export_emails() {
  // Checked before the file dialog, so nobody picks a target for a list that was never loaded.
  if (!model_.path()) {
    hooks_.refuse(to_qstring(runs::NO_VALID_FILE_REFUSAL));
    return;
  }
  const QString target = hooks_.choose_export_file(this);
  // An empty name means that no file was chosen, so the export ends without a message and an
  // earlier notice stays.
  if (target.isEmpty()) return;
  // Follows the dialog, which may stay open for long, so the export takes the list as it is once
  // the target is known.
  hooks_.refresh_list();
  try {
    // Unlike copying, this passes the whole table; the chip and the search do not narrow it. The
    // notice is cleared after success only, and a platform::Error is reported as a refusal.
    const std::size_t count = creator_list::export_emails(model_.table(), *model_.path(),
                                                          to_filesystem_path(target), email_filter());
    clear_notice();
    hooks_.log(QStringLiteral("[*] Exported %1 to %2%3.").arg(emails_text(count), target, left_out_note()));
  } catch (const platform::Error& error) {
    hooks_.refuse(QStringLiteral("[!] Could not export the e-mails: ") +
                  QString::fromStdString(error.what()));
  }
}

creator_list::EmailFilter ResultsPanel::email_filter() const {
  // A list without verdicts has nothing to leave out, whatever the hidden box says.
  return {.only_deliverable = model_.has_domain_column() && skip_bad_domains_->isChecked()};
}

QString ResultsPanel::left_out_note() const {
  // Asks the same email_filter() as the copy and the export, so the log line mentions bad domains
  // exactly when the filter was on.
  return email_filter().only_deliverable ? QStringLiteral(", leaving out bad domains") : QString();
}

void ResultsPanel::show_notice(const QString& line, NoticeTone tone) {
  const bool refusal = tone == NoticeTone::refusal;
  // Restyled on each call, since the bar is reused and may still have the colours of the other
  // tone. A new line replaces the one before it; notices do not queue.
  set_style_sheet(
      notice_, notice_style(refusal ? STOP_FILL : UI_COLORS.panel_alt, refusal ? STOP_TEXT : UI_COLORS.text));
  set_label_color(notice_text_, refusal ? STOP_TEXT : UI_COLORS.text);
  notice_text_->setText(line);
  notice_->show();
}

void ResultsPanel::clear_notice() {
  notice_->hide();
  notice_text_->clear();
}

}  // namespace pellmoor::scraper
