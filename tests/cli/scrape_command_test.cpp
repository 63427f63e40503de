// pellmoor-cli scrape as a terminal user and a script see it.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace {

using pellmoor::test_support::TemporaryDirectory;

struct Captured {
  int status = -1;
  std::string output;
  std::string errors;
};

int exit_status(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  return text;
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Standard output and standard error to two pipes: no terminal anywhere.
Captured run_with_pipes(std::vector<std::string> args) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    execv(PELLMOOR_CLI, argv_of(args).data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Captured captured;
  captured.errors = read_all(err[0]);  // small outputs: the pipes never fill
  captured.output = read_all(out[0]);
  captured.status = exit_status(child);
  close(out[0]);
  close(err[0]);
  return captured;
}

// Everything on one pseudo-terminal, as in an interactive shell.
Captured run_on_terminal(std::vector<std::string> args) {
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    execv(PELLMOOR_CLI, argv_of(args).data());
    _exit(127);
  }
  Captured captured;
  captured.output = read_all(terminal);  // ends with EIO once the child has gone
  captured.status = exit_status(child);
  close(terminal);
  return captured;
}

class ScrapeCommandTest : public ::testing::Test {
 protected:
  ScrapeCommandTest() {
    // Nothing to look up: every row is done already or has no link.
    csv_ =
        directory_.write("creators.csv", "Link,Email\nhttps://x.test/@a,a@mail.co\n,\nhttps://x.test/@c,-\n")
            .string();
  }
  TemporaryDirectory directory_;
  std::string csv_;
};

TEST_F(ScrapeCommandTest, StandardOutputHoldsExactlyTheLogLines) {
  const Captured run = run_with_pipes({PELLMOOR_CLI, "scrape", csv_});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "[*] Scraping CSV rows 2 through 4...\n"
            "Row 2: Already processed (a@mail.co), skipping.\n"
            "Row 3: No profile URL; skipping.\n"
            "Row 4: Already processed (-), skipping.\n"
            "\n[\u2714] Finished processing the selected CSV rows!\n");
  // No terminal: no redrawn line, only the summary.
  EXPECT_EQ(run.errors,
            "Row 3 of 3 \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 done in 0 s\n");
}

TEST_F(ScrapeCommandTest, ProgressIsRedrawnOnlyOnATerminal) {
  const Captured run = run_on_terminal({PELLMOOR_CLI, "scrape", csv_, "--start-row", "3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("\r\x1b[KRow 1 of 2 \u00B7 0 emails"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Row 3: No profile URL; skipping."), std::string::npos);
  EXPECT_NE(
      run.output.find("Row 2 of 2 \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 done in "),
      std::string::npos);
}

TEST_F(ScrapeCommandTest, RefusedStartsAndUsageErrorsExitWithTwo) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"scrape", "missing.csv"}, "[!] Choose a valid CSV file first.\n"},
      {{"scrape", "CSV", "--start-row", "x"}, "[!] Start Row must be a number (e.g. 2).\n"},
      {{"scrape", "CSV", "--end-row", "1"}, "[!] End Row must be greater than or equal to Start Row.\n"},
      {{"scrape"}, "Usage: pellmoor-cli scrape FILE [--start-row N] [--end-row N] [--follow-bio-link]\n"},
      {{"scrape", "CSV", "--start-row"},
       "Usage: pellmoor-cli scrape FILE [--start-row N] [--end-row N] [--follow-bio-link]\n"},
  };
  for (const auto& item : cases) {
    std::vector<std::string> args{PELLMOOR_CLI};
    for (const auto& arg : item.args) args.push_back(arg == "CSV" ? csv_ : arg);
    const Captured run = run_with_pipes(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, item.error);
  }
}

// Ctrl-C acts as Stop: the row in progress completes and is saved. The links
// point at a closed local port, so each lookup fails at once and retries.
TEST_F(ScrapeCommandTest, InterruptStopsAfterTheRowInProgress) {
  const std::string list =
      directory_.write("closed.csv", "Link\nhttp://127.0.0.1:1/@a\nhttp://127.0.0.1:1/@b\n").string();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    std::vector<std::string> args{PELLMOOR_CLI, "scrape", list};
    execv(PELLMOOR_CLI, argv_of(args).data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[4096];
  while (output.find("Row 2: Scraping") == std::string::npos) {
    const ssize_t count = read(out[0], buffer, sizeof buffer);
    ASSERT_GT(count, 0) << output;
    output.append(buffer, count);
  }
  kill(child, SIGINT);
  output += read_all(out[0]);
  close(out[0]);
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(output,
            "[*] Scraping CSV rows 2 through 3...\n"
            "Row 2: Scraping http://127.0.0.1:1/@a...\n"
            "[*] Stopping scraper... Finishing current row.\n"
            " -> Result saved: Error Fetching\n"
            "[*] Scraping stopped.\n"
            "\n[\u2714] Finished processing the selected CSV rows!\n");
}

}  // namespace
