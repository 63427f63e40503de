/*
 * Builds the window's left column as a fixed-width stack of small blocks. Three helpers make the
 * brand, the page entry and the closing note, and the constructor stacks them in the order they
 * appear on screen, with a stretch that splits the column into a top and a bottom group. The
 * bookmarklet button is the one part kept in a member, so the owner can reach it; no signal is
 * connected here.
 */
#include "scraper/sidebar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "scraper/brand_mark.h"
#include "scraper/palette.h"
#include "scraper/theme.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {
namespace {

constexpr int SIDEBAR_WIDTH = 220;

// Returned without a parent; the layout it ends up in makes it a child, and Qt then frees it along
// with the sidebar. The name takes two labels because its halves differ in weight, bold and
// regular, at the same size.
QWidget* brand_row() {
  auto* row = new QWidget;
  auto* row_layout = make_row(row);
  row_layout->addWidget(padded(new BrandMarkCanvas, Pad(0, 11), 0));
  auto* copy = new QWidget;
  auto* copy_layout = make_column(copy);
  auto* name = new QWidget;
  auto* name_layout = make_row(name);
  name_layout->addWidget(make_label(QStringLiteral("Pell"), ui_font(16, true), UI_COLORS.text, 0, 19));
  name_layout->addWidget(make_label(QStringLiteral("moor"), ui_font(16, false), UI_COLORS.text, 0, 19));
  copy_layout->addWidget(name, 0, Qt::AlignLeft);
  copy_layout->addWidget(
      make_label(QStringLiteral("CREATOR INTELLIGENCE"), ui_font(9, true), UI_COLORS.muted, 0, 12), 0,
      Qt::AlignLeft);
  row_layout->addWidget(copy, 0, Qt::AlignVCenter);
  row_layout->addStretch(1);
  return row;
}

// The workspace's one page, shown as the chosen entry.
QWidget* active_entry() {
  // A plain frame without click handling, unlike the bookmarklet button that follows it in the
  // column.
  QFrame* entry = make_frame(QStringLiteral("active_nav"), UI_COLORS.panel_alt, 10);
  auto* layout = make_row(entry);
  QFrame* accent_bar = make_frame(QStringLiteral("accent_bar"), UI_COLORS.green, 2);
  accent_bar->setFixedSize(3, 34);
  layout->addWidget(padded(accent_bar, Pad(0, 12), 8));
  layout->addWidget(
      padded(make_label(QStringLiteral("\u25A6   Creator CSV"), ui_font(13, true), UI_COLORS.text), 0, 8));
  layout->addStretch(1);
  return entry;
}

QWidget* local_first_note() {
  QFrame* note = make_frame(QStringLiteral("sidebar_footer"), UI_COLORS.panel, 12);
  auto* layout = make_column(note);
  layout->addWidget(
      padded(make_label(QStringLiteral("LOCAL-FIRST WORKFLOW"), ui_font(9, true), UI_COLORS.green), 13,
             Pad(12, 5)),
      0, Qt::AlignLeft);
  layout->addWidget(
      padded(make_label(
                 QStringLiteral("Your CSV stays on this computer.\nOnly public profile pages are checked."),
                 ui_font(10, false), UI_COLORS.muted, 168),
             13, Pad(0, 13)),
      0, Qt::AlignLeft);
  return note;
}

}  // namespace

Sidebar::Sidebar(const QString& version_label, QWidget* parent) : QFrame(parent) {
  style_frame(this, QStringLiteral("sidebar"), UI_COLORS.sidebar, 0);
  setFixedWidth(SIDEBAR_WIDTH);
  auto* stack = make_column(this);
  stack->addWidget(padded(brand_row(), 22, Pad(27, 34)));
  stack->addWidget(
      padded(make_label(QStringLiteral("WORKSPACE"), ui_font(10, true), UI_COLORS.muted), 24, Pad(0, 10)), 0,
      Qt::AlignLeft);
  stack->addWidget(padded(active_entry(), 12, Pad(0, 7)));

  const ButtonColors bookmarklet_colors{"transparent", UI_COLORS.panel_alt, UI_COLORS.muted};
  bookmarklet_btn_ =
      make_button(QStringLiteral("+   Bookmarklet setup"), ui_font(12, false), bookmarklet_colors, 0, 40);
  bookmarklet_btn_->setObjectName(QStringLiteral("bookmarklet_btn"));
  // Gives screen readers the name without the plus sign and spaces of the visible text.
  bookmarklet_btn_->setAccessibleName(QStringLiteral("Bookmarklet setup"));
  // This sheet starts from button_style again, so it needs the same colors that make_button was
  // given, or the two would disagree.
  set_style_sheet(bookmarklet_btn_, sidebar_button_style(bookmarklet_colors));
  stack->addWidget(padded(bookmarklet_btn_, 12, 2));

  // Takes up the spare height, which pushes the version and the note to the bottom of the window's
  // column.
  stack->addStretch(1);
  stack->addWidget(padded(make_label(version_label, ui_font(10, false), UI_COLORS.muted), 23, Pad(0, 13)), 0,
                   Qt::AlignLeft);
  stack->addWidget(padded(local_first_note(), 12, 16));
}

}  // namespace pellmoor::scraper
