#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

namespace pellmoor::test_support {

struct ShellOutcome {
  int status = -1;     // the exit status; -1 when the command did not exit normally
  std::string output;  // standard output
};

#ifdef _WIN32
inline constexpr const char* NULL_DEVICE = "NUL";
#else
inline constexpr const char* NULL_DEVICE = "/dev/null";
#endif

// One word of a command line for the system's shell (sh, or cmd.exe on Windows).
inline std::string shell_quoted(const std::string& word) {
#ifdef _WIN32
  return "\"" + word + "\"";
#else
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

// A program built beside the tests, as the shell must be given it. On Windows
// the build's path may lack a drive (a cross build's tests run under Wine).
inline std::string shell_program(const std::string& path) {
#ifdef _WIN32
  return shell_quoted(std::filesystem::absolute(path).make_preferred().string());
#else
  return shell_quoted(path);
#endif
}

// A program's text output as lines end everywhere else: Windows' text mode
// writes each line feed as CR LF.
inline std::string unix_lines(std::string text) {
#ifdef _WIN32
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
  }
  return lines;
#else
  return text;
#endif
}

// Runs a shell command line, as the CLI's users run it, and collects its
// standard output; the caller's redirections decide where standard error goes.
inline ShellOutcome run_shell(const std::string& command) {
  ShellOutcome outcome;
#ifdef _WIN32
  // cmd.exe drops the first and the last quote of its command line when it
  // holds more than two, so the whole line gets a pair of its own.
  FILE* pipe = _popen(("\"" + command + "\"").c_str(), "rb");
#else
  FILE* pipe = popen(command.c_str(), "r");
#endif
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  while (const std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
    outcome.output.append(buffer, count);
  outcome.output = unix_lines(std::move(outcome.output));
#ifdef _WIN32
  outcome.status = _pclose(pipe);
#else
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return outcome;
}

}  // namespace pellmoor::test_support
