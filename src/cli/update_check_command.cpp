// pellmoor-cli update-check: the window's update check, once, in the foreground.

#include <iostream>
#include <variant>

#include "cli/command.h"
#include "cli/commands.h"
#include "platform/ui_message.h"
#include "updates/update_check.h"

namespace pellmoor::cli {

int run_update_check_command(const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError();
  const updates::UpdateCheckSettings settings;
  if (!updates::is_update_check_enabled(settings.app_version)) {
    std::cout << "No update check is made for a development build.\n";
    return 0;
  }
  // The same message the window would get: a notice, a failure line, or none when up to date.
  platform::UiQueue queue;
  updates::fetch_latest_release(queue, settings);
  if (const auto message = queue.try_take()) {
    if (const auto* notice = std::get_if<platform::UpdateNotice>(&message->value)) {
      std::cout << "[Update available] Pellmoor " << notice->version
                << " is available: " << notice->download_url << '\n';
    } else if (const auto* line = std::get_if<std::string>(&message->value)) {
      std::cout << *line << '\n';
    }
  }
  return 0;
}

}  // namespace pellmoor::cli
