#pragma once

#include <QString>

class QWidget;

namespace pellmoor::scraper {

// Shows `text` as a desktop notification on behalf of `window`: through the
// desktop's notification service on Linux, from a tray icon elsewhere. Where
// neither is there, nothing is shown.
void show_desktop_notice(QWidget& window, const QString& text);

}  // namespace pellmoor::scraper
