/*
 * Turns a version string into the text shown for it: "1.2" becomes "v1.2".
 */
#include "app_version/version_label.h"

namespace pellmoor::app_version {

std::string version_label(std::string_view app_version) {
  if (app_version == DEVELOPMENT_VERSION) return "Development build";
  return "v" + std::string(app_version);
}

}  // namespace pellmoor::app_version
