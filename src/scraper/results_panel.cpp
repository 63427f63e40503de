#include "scraper/results_panel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

#include "creator_list/email_export.h"
#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "scraper/palette.h"
#include "scraper/qt_paths.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {
namespace {

using creator_list::ResultKind;
using Chip = ResultsFilter::Chip;

struct ChipLabel {
  Chip chip;
  const char* text;
};
constexpr std::array<ChipLabel, 5> CHIPS{{
    {Chip::all, "All"},
    {Chip::emails, "E-mails"},
    {Chip::need_log_in, "Need log in"},
    {Chip::errors, "Errors"},
    {Chip::to_do, "To do"},
}};

struct PillColors {
  std::string_view fill;
  std::string_view text;
};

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
    if (index.data(ResultsModel::ACTIVE_ROLE).toBool()) {
      painter->fillRect(option.rect, to_color(UI_COLORS.panel_alt));
      if (index.column() == 0)
        painter->fillRect(option.rect.adjusted(0, 0, 3 - option.rect.width(), 0), to_color(UI_COLORS.green));
    }
    if (index.column() != ResultsModel::result_column) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const auto kind = static_cast<ResultKind>(index.data(ResultsModel::KIND_ROLE).toInt());
    const QString text =
        kind == ResultKind::not_looked_up ? QStringLiteral("To do") : index.data().toString();
    const PillColors colors = pill_colors(kind);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(ui_font(11, kind == ResultKind::address));
    const QFontMetrics metrics(painter->font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, option.rect.width() - 28);
    const QRectF pill(option.rect.left() + 4, option.rect.center().y() - 10,
                      metrics.horizontalAdvance(shown) + 21, 20);
    QPainterPath path;
    path.addRoundedRect(pill, 10, 10);
    painter->fillPath(path, to_color(colors.fill));
    painter->setPen(to_color(colors.text));
    painter->drawText(pill.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
    painter->restore();
  }
};

// Enter on a row opens it, as a double-click does.
class ResultsTableView : public QTableView {
 public:
  std::function<void(const QModelIndex&)> on_activate;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
        on_activate) {
      on_activate(currentIndex());
      return;
    }
    QTableView::keyPressEvent(event);
  }
};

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

QString from_std(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

ResultsPanel::ResultsPanel(ResultsPanelHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), model_(this), filter_(this) {
  setObjectName(QStringLiteral("results_panel"));
  filter_.setSourceModel(&model_);
  auto* column = make_column(this);
  column->setSpacing(10);

  auto* chip_row = new QWidget;
  auto* chip_layout = make_row(chip_row);
  chip_layout->setSpacing(6);
  auto* chip_group = new QButtonGroup(this);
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
    connect(chip, &QPushButton::clicked, this, [this, i] {
      filter_.set_chip(CHIPS[i].chip);
      refresh_counts();
    });
    chips_[i] = chip;
  }
  chips_[0]->setChecked(true);
  chip_layout->addStretch(1);
  column->addWidget(chip_row);

  auto* view = new ResultsTableView;
  view->on_activate = [this](const QModelIndex& index) { open_row(index); };
  table_ = view;
  table_->setObjectName(QStringLiteral("results_table"));
  table_->setAccessibleName(QStringLiteral("Creator results"));
  table_->setModel(&filter_);
  table_->setItemDelegate(new ResultDelegate(table_));
  table_->setSortingEnabled(true);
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
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& at) { show_column_menu(table_->horizontalHeader()->mapToGlobal(at)); });
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

  connect(&model_, &QAbstractItemModel::dataChanged, this, [this] { refresh_counts(); });
  refresh_counts();
}

void ResultsPanel::show_table(creator_list::CreatorTable table, std::filesystem::path path) {
  model_.set_table(std::move(table), std::move(path));
  // The link takes what the others leave; the rest keep their width.
  QHeaderView& header = *table_->horizontalHeader();
  header.setSectionResizeMode(QHeaderView::Interactive);
  header.setSectionResizeMode(ResultsModel::link_column, QHeaderView::Stretch);
  table_->setColumnWidth(ResultsModel::row_number_column, 64);
  table_->setColumnWidth(ResultsModel::username_column, 130);
  table_->setColumnWidth(ResultsModel::result_column, 190);
  table_->setColumnWidth(ResultsModel::details_column, 220);
  table_->setColumnHidden(ResultsModel::details_column, !details_shown_);
  if (model_.columnCount() > ResultsModel::source_column)
    table_->setColumnWidth(ResultsModel::source_column, 96);
  refresh_counts();
}

void ResultsPanel::show_column_menu(const QPoint& at) {
  QMenu menu(this);
  QAction* details = menu.addAction(QStringLiteral("Details"));
  details->setObjectName(QStringLiteral("details_column_action"));
  details->setCheckable(true);
  details->setChecked(details_shown_);
  connect(details, &QAction::toggled, this, &ResultsPanel::set_details_shown);
  menu.exec(at);
}

void ResultsPanel::set_details_shown(bool shown) {
  details_shown_ = shown;
  table_->setColumnHidden(ResultsModel::details_column, !shown);
}

void ResultsPanel::refresh_counts() {
  const auto& counts = model_.counts();
  for (std::size_t i = 0; i < CHIPS.size(); ++i) {
    std::size_t count = 0;
    for (std::size_t kind = 0; kind < ResultsModel::KIND_COUNT; ++kind) {
      if (ResultsFilter::chip_takes(CHIPS[i].chip, static_cast<ResultKind>(kind))) count += counts[kind];
    }
    const QString grouped = from_std(platform::group_thousands(count));
    chips_[i]->setText(QStringLiteral("%1  %2").arg(QLatin1String(CHIPS[i].text), grouped));
    chips_[i]->setAccessibleName(
        QStringLiteral("%1: %2 creators").arg(QLatin1String(CHIPS[i].text), grouped));
  }
  shown_label_->setText(
      QStringLiteral("%1 shown")
          .arg(from_std(platform::group_thousands(static_cast<std::size_t>(filter_.rowCount())))));
}

void ResultsPanel::open_row(const QModelIndex& index) {
  const QModelIndex source = filter_.mapToSource(index);
  const QString link = model_.index(source.row(), ResultsModel::link_column).data().toString();
  if (!link.isEmpty() && hooks_.open_url) hooks_.open_url(link);
}

void ResultsPanel::copy_emails() {
  std::vector<std::size_t> rows;
  rows.reserve(static_cast<std::size_t>(filter_.rowCount()));
  for (int row = 0; row < filter_.rowCount(); ++row)
    rows.push_back(static_cast<std::size_t>(filter_.mapToSource(filter_.index(row, 0)).row()));
  const std::vector<creator_list::FoundEmail> found = creator_list::distinct_emails(model_.table(), rows);
  QString text;
  for (const creator_list::FoundEmail& email : found) text += from_std(email.address) + QLatin1Char('\n');
  QApplication::clipboard()->setText(text);
  hooks_.log(QStringLiteral("[*] Copied %1 e-mails to the clipboard.").arg(found.size()));
}

void ResultsPanel::export_emails() {
  if (!model_.path()) {
    hooks_.log(QStringLiteral("[!] Choose a valid CSV file first."));
    return;
  }
  const QString target = hooks_.choose_export_file(this);
  if (target.isEmpty()) return;
  try {
    const std::size_t count = creator_list::export_emails(*model_.path(), to_filesystem_path(target),
                                                          discovery::PROFILE_URL_PREFIX);
    hooks_.log(QStringLiteral("[*] Exported %1 e-mails to %2.").arg(count).arg(target));
  } catch (const platform::Error& error) {
    hooks_.log(QStringLiteral("[!] Could not export the e-mails: ") + QString::fromStdString(error.what()));
  }
}

}  // namespace pellmoor::scraper
