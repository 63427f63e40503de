// The table of commands against what users read: the program's help and the README.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/command.h"
#include "support/shell_command.h"

namespace {

using pellmoor::cli::Command;
using ::testing::HasSubstr;

using Outcome = pellmoor::test_support::ShellOutcome;

// Standard output and exit status of pellmoor-cli with `args` (shell words).
Outcome run_cli(const std::string& args) {
  using namespace pellmoor::test_support;
  return run_shell(shell_program(PELLMOOR_CLI) + " " + args + " 2>" + NULL_DEVICE);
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
