#include "scraper/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "scraper/palette.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {

void apply_dark_theme(QApplication& application) {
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
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, to_color(THEME_DISABLED_TEXT));
  }
  application.setPalette(palette);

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

}  // namespace pellmoor::scraper
