// pellmoor-cli: the window's core, usable from a terminal or a script.

#include <array>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app_version/app_version.h"
#include "app_version/version_label.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "creator_list/creator_csv.h"
#include "discovery/discovery_settings.h"

namespace {

using pellmoor::cli::Command;

// Subcommands, in the order --help lists them.
constexpr auto COMMANDS = std::to_array<Command>({
    {"status", "status FILE [--json]  creator rows, link and result columns, rows done and to do",
     pellmoor::cli::run_status_command, true},
    {"scrape",
     "scrape FILE [--start-row N] [--end-row N] [--follow-bio-link]\n"
     "               look up the creators of a CSV, saving after every row; --follow-bio-link also\n"
     "               reads the link in bio of a profile without an address and keeps the \"Bio Link\"\n"
     "               and \"Email Source\" columns",
     pellmoor::cli::run_scrape_command, true},
    {"export", "export FILE OUT  write the distinct e-mails found in FILE to the new CSV OUT",
     pellmoor::cli::run_export_command, true},
    {"email", "email [FILE]  print the first contact address in FILE (none or -: standard input)",
     pellmoor::cli::run_email_command},
    {"lookup",
     "lookup [--follow-bio-link] [--json] LINK\n"
     "               look up one profile link and print the result a run would store; --json prints\n"
     "               {\"result\", \"email_source\", \"bio_link\"}",
     pellmoor::cli::run_lookup_command},
    {"bookmarklet", "bookmarklet  print the export bookmarklet, one line to paste into a bookmark",
     pellmoor::cli::run_bookmarklet_command},
    {"update-check", "update-check  look once for a newer release and print the result",
     pellmoor::cli::run_update_check_command},
});

void print_usage(std::ostream& out) {
  out << "Usage: pellmoor-cli COMMAND [ARGS]\n\nCommands:\n";
  for (const Command& command : COMMANDS) out << "  " << command.synopsis << '\n';
  out << "  --help       show this help\n"
         "  --version    show the build's version\n"
         "\nEnvironment:\n"
         "  "
      << pellmoor::discovery::ALLOW_PRIVATE_BIO_LINKS_VARIABLE
      << "=1\n"
         "               let links in bio reach loopback and private network addresses; meant only\n"
         "               for testing against a local site\n";
}

int print_usage_error(const std::string& message) {
  std::cerr << "pellmoor-cli: " << message << "\n\n";
  print_usage(std::cerr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return print_usage_error("no command given");
  const std::string& name = args.front();
  if (name == "--help" || name == "-h") {
    print_usage(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << "Pellmoor " << pellmoor::app_version::version_label(pellmoor::app_version::APP_VERSION)
              << '\n';
    return 0;
  }
  for (const Command& command : COMMANDS) {
    if (command.name != name) continue;
    try {
      return command.run({args.begin() + 1, args.end()});
    } catch (const std::bad_alloc&) {
      std::cerr << "pellmoor-cli " << name << ": "
                << (command.loads_csv ? pellmoor::creator_list::OUT_OF_MEMORY_MESSAGE : "not enough memory")
                << '\n';
      return 1;
    }
  }
  return print_usage_error("unknown command '" + name + "'");
}
