#pragma once

#include <QString>

namespace pellmoor::scraper {

// Path of an icon file: "assets/`filename`" beside the program (a build tree,
// or the resource folder of a macOS bundle), else the installed copy under the
// prefix's data folder when that one exists. Whether the returned file exists
// is the caller's concern.
QString get_app_asset_path(const QString& filename);

}  // namespace pellmoor::scraper
