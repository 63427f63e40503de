// pellmoor-cli: the window's core, usable from a terminal or a script.

#include <algorithm>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "app_version/app_version.h"
#include "app_version/version_label.h"
#include "cli/command.h"
#include "creator_list/creator_csv.h"
#include "platform/errors.h"
#include "platform/system.h"

namespace {

using pellmoor::cli::Command;

int print_usage_error(const std::string& message) {
  std::cerr << "pellmoor-cli: " << message << "\n\n";
  pellmoor::cli::print_usage(std::cerr);
  return pellmoor::cli::USAGE_STATUS;
}

// The one place where a command's errors reach the terminal.
int print_error(const Command& command, std::string_view message) {
  std::cerr << "pellmoor-cli " << command.name << ": " << command.error_context << message << '\n';
  return command.error_status;
}

bool is_help_flag(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

// A command reads a whole file or page and cleans it in steps, each into a
// buffer of about its size. glibc maps such buffers afresh and unmaps them on
// release, so every step would fault in new pages; kept in the heap, the next
// step reuses pages already mapped. About an eighth of `email` on a 1 MB page.
void keep_large_buffers_in_the_heap() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) return print_usage_error("no command given");
  const std::string& name = args.front();
  if (is_help_flag(name)) {
    pellmoor::cli::print_usage(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << "Pellmoor " << pellmoor::app_version::version_label(pellmoor::app_version::APP_VERSION)
              << '\n';
    return 0;
  }
  for (const Command& command : pellmoor::cli::commands()) {
    if (command.name != name) continue;
    const std::vector<std::string> command_args(args.begin() + 1, args.end());
    if (std::ranges::any_of(command_args, is_help_flag)) {
      pellmoor::cli::print_command_help(command, std::cout);
      return std::cout.flush() ? 0 : 1;
    }
    try {
      return command.run(command_args);
    } catch (const pellmoor::cli::UsageError&) {
      pellmoor::cli::print_usage_error(command, std::cerr);
      return pellmoor::cli::USAGE_STATUS;
    } catch (const pellmoor::platform::Error& error) {
      return print_error(command, error.what());
    } catch (const std::bad_alloc&) {
      return print_error(
          command, command.loads_csv ? pellmoor::creator_list::OUT_OF_MEMORY_MESSAGE : "not enough memory");
    }
  }
  return print_usage_error("unknown command '" + name + "'");
}

}  // namespace

#ifdef _WIN32

// The 8-bit arguments of a Windows program hold only the letters of the
// system's code page, so a file named in any other script could not be
// opened: the UTF-16 ones are taken, as UTF-8 like everywhere else. A console
// is told to show the UTF-8 that the commands print; it gets its own code
// page back when the command returns.
int wmain(int argc, wchar_t** argv) {
  keep_large_buffers_in_the_heap();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(pellmoor::platform::utf8_from_utf16(argv[i]));
  const UINT console_code_page = GetConsoleOutputCP();
  if (console_code_page != 0) SetConsoleOutputCP(CP_UTF8);
  const int status = run(args);
  if (console_code_page != 0) SetConsoleOutputCP(console_code_page);
  return status;
}

#else

int main(int argc, char** argv) {
  keep_large_buffers_in_the_heap();
  return run(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
