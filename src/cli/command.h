#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::cli {

// One subcommand. Its words live here alone: `pellmoor-cli --help`,
// `pellmoor-cli NAME --help`, usage errors and the manual page are all made
// from them.
struct Command {
  std::string_view name;
  // The arguments after "pellmoor-cli ", as the synopsis shows them.
  std::string_view usage;
  // One line for the list of commands.
  std::string_view summary;
  // The rest of `NAME --help`: what it does, then headed blocks (Options:,
  // Output:, Exit status:) of lines indented by two spaces.
  std::string_view details;
  // Receives the arguments after the name and returns the exit status.
  int (*run)(const std::vector<std::string>& args);
  // Loads a creator CSV, which is then what memory ran out for.
  bool loads_csv = false;
  // The exit status when the command ends with an error, which is printed as
  // "pellmoor-cli NAME: " + error_context + the error's message.
  int error_status = 1;
  std::string_view error_context = {};
};

// Thrown by a command whose arguments do not fit its usage; the caller prints
// the usage and exits with USAGE_STATUS.
struct UsageError {};
inline constexpr int USAGE_STATUS = 2;

// Every subcommand, in the order --help lists them.
std::span<const Command> commands();

void print_usage(std::ostream& out);
void print_command_help(const Command& command, std::ostream& out);
// "Usage: pellmoor-cli USAGE" and where to read more, for standard error.
void print_usage_error(const Command& command, std::ostream& out);

}  // namespace pellmoor::cli
