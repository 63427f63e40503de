#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::cli {

// One subcommand: its name, a line for --help, and its body, which receives
// the arguments after the name and returns the process's exit status.
struct Command {
  std::string_view name;
  std::string_view synopsis;
  int (*run)(const std::vector<std::string>& args);
  // Loads a creator CSV, which is then what memory ran out for.
  bool loads_csv = false;
};

}  // namespace pellmoor::cli
