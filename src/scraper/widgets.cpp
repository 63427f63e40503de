/*
 * Builds the window's labels, buttons, entries, frames and layouts from pixel sizes and palette
 * colours. The factories hand their sheets to set_style_sheet, which applies them at once or,
 * while a StyleSheetBatch is open, keeps them until the outermost batch closes. The pointer to
 * that batch is the one piece of state the functions share. New widgets have no parent: the caller
 * owns them until a widget's layout takes them in.
 */
#include "scraper/widgets.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "scraper/palette.h"
#include "scraper/theme.h"

namespace pellmoor::scraper {
namespace {

// The named family first, then the desktop's own sans or mono face.
QFont font_with_fallback(std::string_view family, QFontDatabase::SystemFont fallback, int pixel_size,
                         bool bold) {
  QFont font = QFontDatabase::systemFont(fallback);
  // The system font's own family is read before setFamilies replaces it, so it becomes the second
  // choice when the named family is not installed.
  font.setFamilies({to_qstring(family), font.family()});
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

// Null while no batch is open, otherwise the outermost one, which clears it on closing.
StyleSheetBatch* open_batch = nullptr;

// Counts ancestors: 0 for a widget without a parent, 2 for a label in a card in a window. The
// batch asks on closing, since a widget made without a parent has its final depth only once the
// tree is assembled.
int depth_of(const QWidget* widget) {
  int depth = 0;
  for (const QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget())
    ++depth;
  return depth;
}

}  // namespace

void set_style_sheet(QWidget* widget, const QString& sheet) {
  if (open_batch != nullptr) {
    open_batch->pending_.emplace_back(widget, sheet);
  } else {
    widget->setStyleSheet(sheet);
  }
}

StyleSheetBatch::StyleSheetBatch() : outermost_(open_batch == nullptr) {
  if (outermost_) open_batch = this;
}

StyleSheetBatch::~StyleSheetBatch() {
  if (!outermost_) return;
  // Closed before any sheet is applied: a set_style_sheet call made in reaction to a new sheet
  // then goes straight to its widget instead of growing pending_ while the loop below reads it.
  open_batch = nullptr;
  // An ancestor's sheet first: its descendants are not polished yet, so each
  // sheet after it costs only the widget it is set on.
  std::vector<std::pair<int, std::size_t>> order;
  order.reserve(pending_.size());
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    // A widget deleted while the batch was open has left a null QPointer and is skipped.
    if (pending_[i].first) order.emplace_back(depth_of(pending_[i].first), i);
  }
  // Stable, so that equal depths keep the order of the calls and a widget styled twice ends with
  // the later sheet. Sheets kept at depths 2, 0, 1, 0 are applied by index as 1, 3, 2, 0.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  for (const auto& [depth, index] : order) pending_[index].first->setStyleSheet(pending_[index].second);
}

QColor to_color(std::string_view hex) {
  return QColor(to_qstring(hex));
}

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont ui_font(int pixel_size, bool bold) {
  return font_with_fallback(UI_FONT_FAMILY, QFontDatabase::GeneralFont, pixel_size, bold);
}

QFont mono_font(int pixel_size) {
  return font_with_fallback(MONO_FONT_FAMILY, QFontDatabase::FixedFont, pixel_size, false);
}

QFont default_family_font(int pixel_size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixel_size);
  return font;
}

QLabel* make_label(const QString& text, const QFont& font, std::string_view color, int wrap_length,
                   int height) {
  auto* label = new QLabel(text);
  label->setFont(font);
  set_label_color(label, color);
  if (wrap_length > 0) {
    label->setWordWrap(true);
    const int natural_width = QFontMetrics(font).boundingRect(QRect(), 0, text).width();
    // A short text gets a label no wider than it needs, plus a spare pixel: with a wrap length of
    // 300, a text 120 wide gives 121 and one 500 wide gives 300.
    const int width = std::min(wrap_length, natural_width + 1);
    label->setFixedWidth(width);
    // Layouts do not ask wrapped labels for their height, so fix it up front.
    label->setMinimumHeight(label->heightForWidth(width));
  }
  // Comes last, since a fixed height replaces the minimum worked out for wrapped text.
  if (height > 0) label->setFixedHeight(height);
  return label;
}

void set_label_color(QLabel* label, std::string_view color) {
  set_style_sheet(label,
                  QStringLiteral("QLabel { color: %1; background: transparent; }").arg(to_qstring(color)));
}

QCheckBox* make_check_box(const QString& text, const QString& object_name, const QString& tool_tip) {
  auto* box = new QCheckBox(text);
  box->setObjectName(object_name);
  box->setFont(ui_font(11, false));
  if (!tool_tip.isEmpty()) box->setToolTip(tool_tip);
  set_style_sheet(box, check_box_style());
  return box;
}

QPushButton* make_button(const QString& text, const QFont& font, ButtonColors colors, int width, int height) {
  auto* button = new QPushButton(text);
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  set_style_sheet(button, button_style(colors));
  if (width > 0) button->setFixedWidth(width);
  if (height > 0) button->setFixedHeight(height);
  return button;
}

QString button_style(ButtonColors colors) {
  return QStringLiteral(
             "QPushButton { background: %1; color: %3; border: none; border-radius: 6px;"
             " padding: 0 10px; }"
             "QPushButton:hover:enabled { background: %2; }"
             "QPushButton:disabled { color: %4; }"
             // Keyboard users see where they are.
             "QPushButton:focus { border: 2px solid %5; }")
      .arg(to_qstring(colors.fill), to_qstring(colors.hover_fill), to_qstring(colors.text),
           to_qstring(colors.disabled_text), to_qstring(UI_COLORS.blue));
}

QLineEdit* make_entry(const QString& placeholder, const QFont& font, int height, int natural_width) {
  auto* entry = new QLineEdit;
  if (natural_width > 0) {
    // The toolkit's own hint is wider than the layout tables allow; the
    // entry starts at `natural_width` and only grows when its cell does.
    entry->setMinimumWidth(natural_width);
    entry->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  entry->setFont(font);
  entry->setPlaceholderText(placeholder);
  entry->setFixedHeight(height);
  set_style_sheet(entry, QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 6px; padding: 0 8px; }"
                                        "QLineEdit:focus { border-color: %4; }")
                             .arg(to_qstring(UI_COLORS.input), to_qstring(UI_COLORS.text),
                                  to_qstring(UI_COLORS.border), to_qstring(THEME_ACCENT)));
  // The sheet names no placeholder colour, so the muted one is set on a copy of the palette, which
  // takes effect only when handed back.
  QPalette palette = entry->palette();
  palette.setColor(QPalette::PlaceholderText, to_color(UI_COLORS.muted));
  entry->setPalette(palette);
  return entry;
}

QString slim_scroll_bar_style() {
  return QStringLiteral(
             "QScrollBar:vertical { background: %1; width: 12px; margin: 2px; border: none; }"
             "QScrollBar::handle:vertical { background: %2; border-radius: 4px; min-height: 24px; }"
             "QScrollBar:horizontal { background: %1; height: 12px; margin: 2px; border: none; }"
             "QScrollBar::handle:horizontal { background: %2; border-radius: 4px; min-width: 24px; }"
             "QScrollBar::handle:hover { background: %3; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(to_qstring(UI_COLORS.input), to_qstring(UI_COLORS.panel_alt), to_qstring(UI_COLORS.blue));
}

void style_text_box(QPlainTextEdit* box) {
  // One string holds both sets of rules, because a widget has a single sheet and a second call
  // would replace the first.
  set_style_sheet(
      box,
      QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                     " padding: 4px; selection-background-color: %4; }")
              .arg(to_qstring(UI_COLORS.input), to_qstring(LOG_TEXT_COLOR), to_qstring(UI_COLORS.border),
                   to_qstring(THEME_ACCENT)) +
          slim_scroll_bar_style());
}

QFrame* make_frame(const QString& name, std::string_view fill, int radius, std::string_view border) {
  auto* frame = new QFrame;
  style_frame(frame, name, fill, radius, border);
  return frame;
}

void style_frame(QFrame* frame, const QString& name, std::string_view fill, int radius,
                 std::string_view border) {
  frame->setObjectName(name);
  const QString border_rule = border.empty()
                                  ? QStringLiteral("border: none;")
                                  : QStringLiteral("border: 1px solid %1;").arg(to_qstring(border));
  // The #name selector keeps the fill and border on this frame. QLabel is a QFrame too, so a bare
  // QFrame rule would also draw them on the labels inside. The name must therefore work as a
  // style-sheet identifier, without spaces.
  set_style_sheet(frame, QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; %4 }")
                             .arg(name, to_qstring(fill), QString::number(radius), border_rule));
}

void style_card(QFrame* card, const QString& name) {
  style_frame(card, name, UI_COLORS.panel, 16, UI_COLORS.border);
}

namespace {

// The layout tables give every gap as a padding; the toolkit's own go.
template <typename Layout>
Layout* without_gaps(Layout* layout) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

// Constructing a layout with its owner installs it there, so the owner must not have a layout yet.
QGridLayout* make_grid(QWidget* owner) {
  return without_gaps(new QGridLayout(owner));
}

QBoxLayout* make_column(QWidget* owner) {
  return without_gaps(new QVBoxLayout(owner));
}

QBoxLayout* make_row(QWidget* owner) {
  return without_gaps(new QHBoxLayout(owner));
}

QWidget* padded(QWidget* widget, Pad x, Pad y) {
  auto* holder = new QWidget;
  holder->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = make_column(holder);
  // Qt's order is left, top, right, bottom: x of (20, 8) and y of 6 give 20, 6, 8, 6.
  layout->setContentsMargins(x.before, y.before, x.after, y.after);
  layout->addWidget(widget);
  // Lets the grid stretch the holder as it would the widget itself. The policy is copied now, so a
  // later change to the widget's own does not reach the holder.
  holder->setSizePolicy(widget->sizePolicy());
  return holder;
}

void place(QGridLayout* grid, QWidget* widget, int row, int column, Pad x, Pad y, Qt::Alignment alignment,
           int row_span, int column_span) {
  // The cell holds the holder, not the widget, so hiding the widget alone leaves its paddings in
  // place.
  grid->addWidget(padded(widget, x, y), row, column, row_span, column_span, alignment);
}

}  // namespace pellmoor::scraper
