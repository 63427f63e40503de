#include "scraper/asset_path.h"

#include <QCoreApplication>
#include <QDir>

namespace pellmoor::scraper {

QString get_app_asset_path(const QString& filename) {
  QDir base(QCoreApplication::applicationDirPath());
#ifdef Q_OS_MACOS
  // Inside an app bundle the resources sit in Contents/Resources.
  if (base.dirName() == QLatin1String("MacOS") && base.exists(QStringLiteral("../Resources/assets"))) {
    base.cd(QStringLiteral("../Resources"));
  }
#endif
  return QDir::toNativeSeparators(base.absoluteFilePath(QStringLiteral("assets/") + filename));
}

}  // namespace pellmoor::scraper
