// The window program: `pellmoor [FILE]` opens the window, with the creator
// CSV FILE chosen when one is given (as the desktop's "Open with" does).

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "app_version/app_version.h"
#include "app_version/version_label.h"
#include "platform/process_exit.h"
#include "scraper/asset_path.h"
#include "scraper/first_frame.h"
#include "scraper/harlowgate_app.h"
#include "scraper/theme.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Pellmoor"));
  QApplication::setApplicationName(QStringLiteral("Pellmoor"));
  QApplication::setApplicationVersion(
      QString::fromStdString(pellmoor::app_version::version_label(pellmoor::app_version::APP_VERSION)));
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(PELLMOOR_APP_ID));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Finds contact e-mails of the creators in a CSV."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("creator CSV to open"),
                               QStringLiteral("[FILE]"));
  // For install checks: shows the window once, reports its icon and quits.
  const QCommandLineOption diagnose_startup(
      QStringLiteral("diagnose-startup"),
      QStringLiteral("Diagnostic: show the window, report after its first frame whether its icon was "
                     "found, and quit (status 0 when found)."));
  parser.addOption(diagnose_startup);
  parser.process(application);
  if (parser.positionalArguments().size() > 1) {
    std::fputs("pellmoor: at most one FILE\n", stderr);
    return 2;
  }

  pellmoor::scraper::apply_dark_theme(application);
  pellmoor::scraper::HarlowgateApp window;
  window.show();
  window.open_command_line_file(parser.positionalArguments());
  if (parser.isSet(diagnose_startup)) {
    pellmoor::scraper::after_first_frame(window, [&window] {
      const QByteArray path =
          pellmoor::scraper::get_app_asset_path(QStringLiteral("pellmoor.png")).toLocal8Bit();
      const bool found = !window.windowIcon().isNull();
      std::fprintf(found ? stdout : stderr, "pellmoor: window icon %s: %s\n", found ? "loaded" : "not found",
                   path.constData());
      // Ends at once, so the process's time is that of its first frame,
      // without the work the window leaves for after it.
      pellmoor::platform::end_process_after_saves(found ? 0 : 1);
    });
  }
  const int status = QApplication::exec();
  // Closing the window ends the process at once, after any save in flight: a
  // worker or update thread still running must neither keep it alive nor
  // outlive the objects it uses.
  pellmoor::platform::end_process_after_saves(status);
}
