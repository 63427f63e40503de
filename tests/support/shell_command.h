#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace pellmoor::test_support {

struct ShellOutcome {
  int status = -1;     // the exit status; -1 when the command did not exit normally
  std::string output;  // standard output
};

// Runs a shell command line, as the CLI's users run it, and collects its
// standard output; the caller's redirections decide where standard error goes.
inline ShellOutcome run_shell(const std::string& command) {
  ShellOutcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  while (const std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
    outcome.output.append(buffer, count);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace pellmoor::test_support
