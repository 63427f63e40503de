// The window program. `pellmoor FILE.csv` opens the window with that file
// loaded, as Browse files would, so desktop file associations work.

#include <QApplication>

#include "platform/process_exit.h"
#include "scraper/harlowgate_app.h"
#include "scraper/theme.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Pellmoor"));
  QApplication::setApplicationName(QStringLiteral("Pellmoor"));
  pellmoor::scraper::apply_dark_theme(application);
  pellmoor::scraper::HarlowgateApp window;
  window.show();
  window.open_command_line_file(QApplication::arguments());
  const int status = QApplication::exec();
  // Closing the window ends the process at once: a worker or update thread
  // still running must neither keep it alive nor outlive the objects it uses,
  // and a save in flight finishes first so no temporary file is left behind.
  pellmoor::platform::end_process_after_saves(status);
}
