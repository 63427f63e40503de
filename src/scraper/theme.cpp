/*
 * Holds the application's dark look and the style sheets for single widgets. apply_dark_theme sets
 * the base for the whole program in three layers: the style, then the palette, then an
 * application-wide sheet. The other functions change nothing themselves; they return sheet text
 * built from the shared palette, and the caller puts it on a widget, where it takes precedence
 * over the application's sheet.
 */
#include "scraper/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "scraper/palette.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {

void apply_dark_theme(QApplication& application) {
  // Fusion draws from the palette on every platform, while native styles may ignore parts of it.
  // The application takes ownership of the style object.
  application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  const QColor window(0x24, 0x24, 0x24);
  const QColor base(0x1D, 0x1E, 0x1E);
  const QColor text(0xDC, 0xE4, 0xEE);
  const QColor accent = to_color(THEME_ACCENT);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, accent);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, accent);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, to_color(UI_COLORS.blue));
  palette.setColor(QPalette::PlaceholderText, to_color(UI_COLORS.muted));
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  // The calls above set a role for all color groups at once, the disabled one included. This loop
  // must therefore come after them, or they would overwrite the disabled text color.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, to_color(THEME_DISABLED_TEXT));
  }
  application.setPalette(palette);

  // Literal colors in this sheet have to be kept in step with the palette by hand: #DCE4EE is the
  // same color as text above. A placeholder may occur several times, and arg fills each
  // occurrence, as with the accent in %1.
  application.setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: #DCE4EE; border: none; border-radius: 6px;"
                     " padding: 6px 14px; }"
                     "QPushButton:hover:enabled { background: %2; }"
                     "QPushButton:disabled { color: %3; }"
                     "QLineEdit, QPlainTextEdit, QTextEdit { border: 2px solid #565B5E; border-radius: 6px;"
                     " background: #343638; color: #DCE4EE; selection-background-color: %1; }"
                     "QLineEdit:focus { border-color: %1; }"
                     "QToolTip { background: #2B2B2B; color: #DCE4EE; border: 1px solid #565B5E; }")
          .arg(to_qstring(THEME_ACCENT), to_qstring(THEME_ACCENT_HOVER), to_qstring(THEME_DISABLED_TEXT)));
}

QString window_background_style() {
  return QStringLiteral("QMainWindow { background: %1; }").arg(to_qstring(UI_COLORS.background));
}

QString root_background_style() {
  // The selector matches just the widget whose object name is root. A bare QWidget rule would also
  // paint the widgets inside it.
  return QStringLiteral("QWidget#root { background: %1; }").arg(to_qstring(UI_COLORS.background));
}

// The transparent 2px bottom border holds the space for the colored one, so the text does not move
// when a tab is checked. The checked and focus rules weigh the same, so the later one wins: a
// checked tab with focus shows %4 under it, not %3.
QString page_tab_style() {
  return QStringLiteral(
             "QPushButton { background: transparent; color: %1; border: none;"
             " border-bottom: 2px solid transparent; padding: 0 0 4px 0; margin-right: 18px; }"
             "QPushButton:hover { color: %2; }"
             "QPushButton:checked { color: %2; border-bottom-color: %3; }"
             "QPushButton:focus { border-bottom-color: %4; }")
      .arg(to_qstring(UI_COLORS.muted), to_qstring(UI_COLORS.text), to_qstring(UI_COLORS.green),
           to_qstring(UI_COLORS.blue));
}

QString sidebar_button_style(const ButtonColors& colors) {
  // The added rule comes last so that it wins over an equal selector in button_style.
  return button_style(colors) + QStringLiteral("QPushButton { text-align: left; padding-left: 12px; }");
}

// A box that is both checked and disabled matches several rules; the one naming both states is
// more specific, so its muted fill replaces the green. With focus, a checked box keeps its fill
// and changes its border.
QString check_box_style() {
  return QStringLiteral(
             "QCheckBox { color: %1; spacing: 8px; }"
             "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %2; border-radius: 4px;"
             " background: %3; }"
             "QCheckBox::indicator:checked { background: %4; border-color: %4; }"
             "QCheckBox::indicator:disabled { border-color: %5; }"
             "QCheckBox::indicator:checked:disabled { background: %2; border-color: %2; }"
             "QCheckBox::indicator:focus { border: 2px solid %6; }"
             "QCheckBox:disabled { color: %2; }")
      .arg(to_qstring(UI_COLORS.text), to_qstring(UI_COLORS.muted), to_qstring(UI_COLORS.input),
           to_qstring(UI_COLORS.green), to_qstring(UI_COLORS.border), to_qstring(UI_COLORS.blue));
}

// The 3px radius is half of the 6px height that SettingsCard gives its bar, which makes the ends
// round. The chunk is drawn separately and needs its own radius.
QString progress_bar_style() {
  return QStringLiteral(
             "QProgressBar { background: %1; border: none; border-radius: 3px; }"
             "QProgressBar::chunk { background: %2; border-radius: 3px; }")
      .arg(to_qstring(UI_COLORS.panel_alt), to_qstring(UI_COLORS.green));
}

}  // namespace pellmoor::scraper
