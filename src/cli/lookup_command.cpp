// pellmoor-cli lookup LINK: the lookup result that a run would store for one profile link.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "discovery/profile_lookup.h"

namespace pellmoor::cli {

int run_lookup_command(const std::vector<std::string>& args) {
  if (args.size() != 1 || args.front().empty() || args.front().starts_with("-")) {
    std::cerr << "pellmoor-cli lookup: usage: pellmoor-cli lookup LINK\n";
    return 2;
  }
  // Its own session, as for a single lookup outside a run; the lookup never fails.
  std::cout << discovery::extract_email_from_tiktok(args.front(), nullptr) << '\n';
  return 0;
}

}  // namespace pellmoor::cli
