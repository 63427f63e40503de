#pragma once

class QApplication;

namespace pellmoor::scraper {

// The application-wide dark look with a blue accent: style, palette and the
// rules every widget gets unless the window styles it itself.
void apply_dark_theme(QApplication& application);

}  // namespace pellmoor::scraper
