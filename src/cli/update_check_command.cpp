// pellmoor-cli update-check: the window's update check, once, in the foreground.

#include <iostream>
#include <variant>

#include "cli/command.h"
#include "cli/commands.h"
#include "platform/overloaded.h"
#include "updates/update_check.h"

namespace pellmoor::cli {

int run_update_check_command(const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError();
  const updates::UpdateCheckSettings settings;
  if (!updates::is_update_check_enabled(settings.app_version)) {
    std::cout << "No update check is made for a development build.\n";
    return 0;
  }
  // What the window would show: a notice, a failure line, or nothing when up to date.
  if (const auto report = updates::fetch_latest_release(settings)) {
    std::visit(platform::Overloaded{[](const updates::UpdateNotice& notice) {
                                      std::cout << "[Update available] Pellmoor " << notice.version
                                                << " is available: " << notice.download_url << '\n';
                                    },
                                    [](const platform::LogLine& line) { std::cout << line.text << '\n'; }},
               *report);
  }
  return 0;
}

}  // namespace pellmoor::cli
