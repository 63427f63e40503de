/*
 * Converts file names between Qt strings and std::filesystem paths, as wide characters on Windows
 * and elsewhere as bytes in the encoding Qt uses for file names.
 */
#include "scraper/qt_paths.h"

#include <QFile>

namespace pellmoor::scraper {

std::filesystem::path to_filesystem_path(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString to_qstring_path(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

}  // namespace pellmoor::scraper
