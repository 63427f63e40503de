// The table of commands against what users read: the program's help and the README.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/command.h"

namespace {

using pellmoor::cli::Command;
using ::testing::HasSubstr;

struct Outcome {
  int status;
  std::string output;
};

// Standard output and exit status of pellmoor-cli with `args` (shell words).
Outcome run_cli(const std::string& args) {
  const std::string command = std::string("'") + PELLMOOR_CLI + "' " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  Outcome outcome{-1, {}};
  char buffer[4096];
  while (const std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
    outcome.output.append(buffer, count);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// The manual page keeps help lines as they are printed, so none may outgrow a
// terminal; only a usage line, which has no place to break, may.
void expect_fits_80_columns(const std::string& text, const std::string& where) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << where << ": " << line;
}

TEST(CommandTableTest, HelpListsEveryCommandAndEachCommandHasItsOwn) {
  const Outcome overview = run_cli("--help");
  EXPECT_EQ(overview.status, 0);
  expect_fits_80_columns(overview.output, "--help");
  for (const Command& command : pellmoor::cli::commands()) {
    const std::string name(command.name);
    EXPECT_THAT(overview.output, HasSubstr("\n  " + std::string(command.usage) + "\n")) << name;
    std::ostringstream expected;
    pellmoor::cli::print_command_help(command, expected);
    EXPECT_THAT(expected.str(), HasSubstr("\nExit status:\n  0  ")) << name;
    expect_fits_80_columns(std::string(command.details), name + " --help");
    // Asked for anywhere among the arguments, help wins over running the command.
    for (const std::string& args : {name + " --help", name + " -h", name + " x --help"}) {
      const Outcome help = run_cli(args);
      EXPECT_EQ(help.status, 0) << args;
      EXPECT_EQ(help.output, expected.str()) << args;
    }
  }
}

// The "Command line" section of the README, up to the next section of its level.
std::string readme_command_line_section() {
  std::ifstream file(PELLMOOR_README);
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const std::size_t start = readme.find("\n## Command line\n");
  if (start == std::string::npos) return {};
  return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

TEST(CommandTableTest, ReadmeDocumentsEveryCommandWithItsUsage) {
  const std::string section = readme_command_line_section();
  ASSERT_FALSE(section.empty()) << "README.md has no \"## Command line\" section";
  for (const Command& command : pellmoor::cli::commands()) {
    EXPECT_THAT(section, HasSubstr("pellmoor-cli " + std::string(command.usage) + "\n"))
        << "README.md's command-line section lacks the usage of " << command.name;
  }
}

}  // namespace
