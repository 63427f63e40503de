#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <string_view>
#include <utility>
#include <vector>

#include "scraper/palette.h"

class QFrame;
class QGridLayout;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace pellmoor::scraper {

// Small factories that turn the layout tables into widgets: sizes are pixels,
// fonts are pixel-sized, colours are hex texts from the palette.

QColor to_color(std::string_view hex);
QString to_qstring(std::string_view text);

// Space before and after a widget along one axis.
struct Pad {
  int before = 0;
  int after = 0;
  Pad() = default;
  Pad(int both) : before(both), after(both) {}  // NOLINT(google-explicit-constructor): "pad x 20"
  Pad(int before_value, int after_value) : before(before_value), after(after_value) {}
};

QFont ui_font(int pixel_size, bool bold);
QFont mono_font(int pixel_size);
QFont default_family_font(int pixel_size);

// Sets `widget`'s style sheet, or keeps it for the open StyleSheetBatch.
void set_style_sheet(QWidget* widget, const QString& sheet);

// Holds back the sheets given to set_style_sheet while a widget tree is
// assembled, and applies them when it closes, ancestors first. Attaching a
// styled subtree to a parent makes the toolkit re-polish all of it, so sheets
// applied as the widgets are made cost one re-polish per level of nesting:
// most of the window's construction time. On the GUI thread only; a batch
// opened inside another leaves the sheets to the outer one.
class StyleSheetBatch {
 public:
  StyleSheetBatch();
  ~StyleSheetBatch();
  StyleSheetBatch(const StyleSheetBatch&) = delete;
  StyleSheetBatch& operator=(const StyleSheetBatch&) = delete;

 private:
  friend void set_style_sheet(QWidget* widget, const QString& sheet);
  bool outermost_;
  std::vector<std::pair<QPointer<QWidget>, QString>> pending_;
};

// A label with its text colour; a wrap length wraps the text at that width,
// a height fixes the label's height.
QLabel* make_label(const QString& text, const QFont& font, std::string_view color, int wrap_length = 0,
                   int height = 0);
void set_label_color(QLabel* label, std::string_view color);

struct ButtonColors {
  std::string_view fill;
  std::string_view hover_fill;
  std::string_view text;
  std::string_view disabled_text = THEME_DISABLED_TEXT;
};
// A check box in the window's look, with the name tests and style sheets know it by.
QCheckBox* make_check_box(const QString& text, const QString& object_name, const QString& tool_tip = {});

// width or height 0 leaves that dimension to the layout.
QPushButton* make_button(const QString& text, const QFont& font, ButtonColors colors, int width, int height);
// The style-sheet rules make_button gives a button in `colors`.
QString button_style(ButtonColors colors);

// A natural width of 0 leaves the width to the toolkit.
QLineEdit* make_entry(const QString& placeholder, const QFont& font, int height, int natural_width = 0);

// Style-sheet rules for thin scroll bars in the palette's colours.
QString slim_scroll_bar_style();

// The look of the two text boxes (activity log and bookmarklet code): input
// fill, a 1-pixel border, the log's text colour and a slim scrollbar.
void style_text_box(QPlainTextEdit* box);

// A frame with a fill ("transparent" for none), a corner radius and an
// optional 1-pixel border; `name` becomes its object name.
QFrame* make_frame(const QString& name, std::string_view fill, int radius, std::string_view border = {});
// The same look and name for a frame that exists, such as a panel class's own.
void style_frame(QFrame* frame, const QString& name, std::string_view fill, int radius,
                 std::string_view border = {});
// The workspace cards share their fill, corners and border.
void style_card(QFrame* card, const QString& name);

// Grid and box layouts without the toolkit's default margins and spacing.
QGridLayout* make_grid(QWidget* owner);
QBoxLayout* make_column(QWidget* owner);
QBoxLayout* make_row(QWidget* owner);

// Wraps `widget` in a transparent holder whose margins are the paddings.
QWidget* padded(QWidget* widget, Pad x, Pad y);

// Adds `widget` to `grid` inside its paddings, aligned as given (none fills the cell).
void place(QGridLayout* grid, QWidget* widget, int row, int column, Pad x, Pad y,
           Qt::Alignment alignment = {}, int row_span = 1, int column_span = 1);

}  // namespace pellmoor::scraper
