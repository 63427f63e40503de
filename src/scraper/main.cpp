// The window program. It reads no command-line argument of its own.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "scraper/harlowgate_app.h"
#include "scraper/theme.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Pellmoor"));
  QApplication::setApplicationName(QStringLiteral("Pellmoor"));
  pellmoor::scraper::apply_dark_theme(application);
  pellmoor::scraper::HarlowgateApp window;
  window.show();
  const int status = QApplication::exec();
  // Closing the window ends the process at once: a worker or update thread
  // still running must neither keep it alive nor outlive the objects it uses.
  std::fflush(nullptr);
  std::quick_exit(status);
}
