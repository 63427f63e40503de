// pellmoor-cli bookmarklet: prints the export bookmark, ready to paste into a
// bookmark's address field.

#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "creator_list/bookmarklet.h"

namespace pellmoor::cli {

int run_bookmarklet_command(const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError();
  std::cout << creator_list::bookmarklet_code() << '\n';
  return std::cout.flush() ? 0 : 1;
}

}  // namespace pellmoor::cli
