#include "scraper/asset_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pellmoor::scraper {

QString get_app_asset_path(const QString& filename) {
  QDir base(QCoreApplication::applicationDirPath());
#ifdef Q_OS_MACOS
  // Inside an app bundle the resources sit in Contents/Resources.
  if (base.dirName() == QLatin1String("MacOS") && base.exists(QStringLiteral("../Resources/assets"))) {
    base.cd(QStringLiteral("../Resources"));
  }
#endif
  const QString beside = base.absoluteFilePath(QStringLiteral("assets/") + filename);
#ifdef PELLMOOR_INSTALLED_ASSETS
  // Relative to the program, so an installed tree works wherever it is unpacked.
  if (!QFileInfo::exists(beside)) {
    const QString installed =
        QDir::cleanPath(base.absoluteFilePath(QStringLiteral(PELLMOOR_INSTALLED_ASSETS "/") + filename));
    if (QFileInfo::exists(installed)) return QDir::toNativeSeparators(installed);
  }
#endif
  return QDir::toNativeSeparators(beside);
}

}  // namespace pellmoor::scraper
