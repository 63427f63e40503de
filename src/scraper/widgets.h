#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <string_view>

#include "scraper/palette.h"

class QFrame;
class QGridLayout;
class QBoxLayout;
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
// width or height 0 leaves that dimension to the layout.
QPushButton* make_button(const QString& text, const QFont& font, ButtonColors colors, int width, int height);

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

// Grid and box layouts without the toolkit's default margins and spacing.
QGridLayout* make_grid(QWidget* owner);
QBoxLayout* make_column(QWidget* owner);
QBoxLayout* make_row(QWidget* owner);

// Wraps `widget` in a transparent holder whose margins are the paddings.
QWidget* padded(QWidget* widget, Pad x, Pad y);

}  // namespace pellmoor::scraper
