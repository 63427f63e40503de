#pragma once

#include <QString>
#include <filesystem>

namespace pellmoor::scraper {

// File names cross between Qt and the core without loss on every system.
std::filesystem::path to_filesystem_path(const QString& path);
QString to_qstring_path(const std::filesystem::path& path);

}  // namespace pellmoor::scraper
