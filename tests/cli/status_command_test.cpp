// Runs the built pellmoor-cli the way a user or a script would.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "discovery/discovery_settings.h"
#include "support/shell_command.h"
#include "support/temporary_directory.h"

namespace {

using pellmoor::test_support::shell_quoted;
using pellmoor::test_support::TemporaryDirectory;

using Outcome = pellmoor::test_support::ShellOutcome;

// Runs the CLI with stdout and stderr together.
Outcome run_cli(const std::string& arguments) {
  using namespace pellmoor::test_support;
  // Error text goes to stderr, so joining the streams lets a test compare it through the same
  // output string. The arguments reach the shell unchanged, so callers quote paths themselves.
  return run_shell(shell_program(PELLMOOR_CLI) + " " + arguments + " 2>&1");
}

std::string data_file(const std::string& name) {
  // PELLMOOR_TEST_DATA has to be set before these tests run, as there is no fallback folder here.
  // The result is already quoted and can be joined straight into the arguments.
  return shell_quoted(std::string(std::getenv("PELLMOOR_TEST_DATA")) + "/csv/" + name);
}

TEST(StatusCommandTest, SummarisesAnExportedFile) {
  const Outcome outcome = run_cli("status " + data_file("creators_tiktok.csv"));
  EXPECT_EQ(outcome.status, 0);
  // Only this block is looked for, so text around it may change. Columns count from 1 here, and
  // the three states add up to the creator rows: 0 + 3 + 1 = 4.
  EXPECT_NE(outcome.output.find(
                "  creator rows:   4\n"
                "  links:          column 2, \"Profile_URL\" (in the file)\n"
                "  results:        column 14, \"Email Scraping\" (added by the load, written by the "
                "first save)\n"
                "  done:           0\n"
                "  to do:          3\n"
                "  without a link: 1\n"),
            std::string::npos)
      << outcome.output;
}

// ASCII, with every other character escaped, so a terminal gets no control character of the file.
TEST(StatusCommandTest, JsonIsTheTableAsLoaded) {
  const TemporaryDirectory directory;
  // The first name has spaces around it, the second holds a comma and quotes, and the last cell is
  // a two-byte character.
  directory.write("list.csv", "Handle,Email\n @ann ,Error Fetching\n\"b,\"\"c\"\"\",\xC3\xA9\n");
  const Outcome outcome = run_cli("status --json " + shell_quoted((directory.path() / "list.csv").string()));
  EXPECT_EQ(outcome.status, 0);
  const std::string prefix(pellmoor::discovery::PROFILE_URL_PREFIX);
  // Cells keep their spaces while the link uses the trimmed name without its "@". Email is found
  // at index 1, so only Profile_URL is added, at index 2; these indexes count from 0.
  EXPECT_EQ(outcome.output,
            "{\"header\":[\"Handle\",\"Email\",\"Profile_URL\"],"
            "\"rows\":[[\" @ann \",\"Error Fetching\",\"" +
                prefix +
                "ann\"],"
                "[\"b,\\\"c\\\"\",\"\\u00e9\",\"" +
                prefix +
                "b,\\\"c\\\"\"]],"
                "\"link_index\":2,\"email_index\":1}\n");
}

TEST(StatusCommandTest, UnusableFilesExitWithStatus2) {
  const Outcome decoding = run_cli("status " + data_file("windows_1252.csv"));
  EXPECT_EQ(decoding.status, 2);
  EXPECT_EQ(decoding.output,
            "pellmoor-cli status: Could not open this CSV: The file is not valid UTF-8 text: byte 0xE9 at "
            "byte offset 19 cannot be decoded. Save it as \"CSV UTF-8\" and try again.\n");

  const TemporaryDirectory directory;
  directory.write("no-links.csv", "Name,Followers\na,1\n");
  // The option follows the path here and precedes it in the test above, so both orders have to
  // work. The error stays plain text even with --json.
  const Outcome validation =
      run_cli("status " + shell_quoted((directory.path() / "no-links.csv").string()) + " --json");
  EXPECT_EQ(validation.status, 2);
  EXPECT_EQ(validation.output,
            "pellmoor-cli status: Could not open this CSV: CSV needs a Profile_URL, Link, URL, or Username "
            "column.\n");

  // A missing file argument shares the exit status of an unusable file.
  EXPECT_EQ(run_cli("status").status, 2);
}

}  // namespace
