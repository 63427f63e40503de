#pragma once

#include <QString>

namespace pellmoor::scraper {

// Path of an icon file: the program's resource folder, then "assets", then
// `filename`. Whether the file exists is the caller's concern.
QString get_app_asset_path(const QString& filename);

}  // namespace pellmoor::scraper
