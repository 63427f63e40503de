// pellmoor-cli export FILE OUT: the found e-mails of a creator CSV as a CSV of
// their own, saved the way the creator CSV is.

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
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0].starts_with("-") ||
      args[1].starts_with("-")) {
    throw UsageError();
  }
  const std::size_t count = creator_list::export_emails(
      platform::path_from_utf8(args[0]), platform::path_from_utf8(args[1]), discovery::PROFILE_URL_PREFIX);
  std::cout << "Exported " << count << (count == 1 ? " e-mail" : " e-mails") << " to " << args[1] << '\n';
  return std::cout.flush() ? 0 : 1;
}

}  // namespace pellmoor::cli
