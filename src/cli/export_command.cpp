// pellmoor-cli export FILE OUT [--only-deliverable]: the found e-mails of a
// creator CSV as a CSV of their own, saved the way the creator CSV is.

#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "creator_list/email_export.h"
#include "discovery/discovery_settings.h"
#include "platform/files.h"

namespace pellmoor::cli {

int run_export_command(const std::vector<std::string>& args) {
  creator_list::EmailFilter filter;
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (arg == "--only-deliverable") {
      filter.only_deliverable = true;
    } else if (arg.empty() || arg.starts_with("-")) {
      throw UsageError();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) throw UsageError();
  const std::size_t count =
      creator_list::export_emails(platform::path_from_utf8(paths[0]), platform::path_from_utf8(paths[1]),
                                  discovery::PROFILE_URL_PREFIX, filter);
  std::cout << "Exported " << count << (count == 1 ? " e-mail" : " e-mails") << " to " << paths[1] << '\n';
  return std::cout.flush() ? 0 : 1;
}

}  // namespace pellmoor::cli
