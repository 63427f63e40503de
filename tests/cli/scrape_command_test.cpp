// pellmoor-cli scrape as a terminal user and a script see it.

#include "cli/scrape_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <sstream>

#include "creator_list/run_lock.h"
#include "discovery/profile_pages.h"
#include "platform/files.h"
#include "runs/run_start.h"
#include "support/child_process.h"
#include "support/scoped_environment.h"
#include "support/shell_command.h"
#include "support/system_files.h"  // windows.h there
#include "support/temporary_directory.h"
#include "support/test_site.h"

namespace {

using pellmoor::test_support::ScopedEnvironment;
using pellmoor::test_support::TemporaryDirectory;

struct Captured {
  int status = -1;
  std::string output;
  std::string errors;
};

#ifdef _WIN32

// One argument of a command line, quoted as the C runtime splits it again.
std::wstring command_line_argument(const std::string& argument) {
  std::wstring wide(argument.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, argument.data(),
                                                           static_cast<int>(argument.size()), wide.data(),
                                                           static_cast<int>(wide.size()))));
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : wide) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are escaped, the quote too; elsewhere they stand for themselves.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Reads a pipe to its end, in a thread of its own so that neither pipe can fill.
std::thread read_pipe(HANDLE pipe, std::string& text) {
  return std::thread([pipe, &text] {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) text.append(buffer, count);
    CloseHandle(pipe);
  });
}

// Standard output and standard error to two pipes: no console anywhere.
Captured run_with_pipes(const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  Captured captured;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0) ||
      !CreatePipe(&err_read, &err_write, &inherited, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return captured;
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  std::wstring command_line;
  for (const std::string& arg : args)
    command_line += (command_line.empty() ? L"" : L" ") + command_line_argument(arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const std::wstring program = std::filesystem::absolute(args.front()).make_preferred().wstring();
  const bool started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  std::thread output = read_pipe(out_read, captured.output);
  std::thread errors = read_pipe(err_read, captured.errors);
  output.join();
  errors.join();
  if (!started) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return captured;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  captured.output = pellmoor::test_support::unix_lines(std::move(captured.output));
  captured.errors = pellmoor::test_support::unix_lines(std::move(captured.errors));
  captured.status = static_cast<int>(status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return captured;
}

#else

int exit_status(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(count));
  return text;
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Standard output and standard error to two pipes: no terminal anywhere.
// Root passes every permission check, so `as_nobody` runs the command as "nobody".
Captured run_with_pipes(std::vector<std::string> args, bool as_nobody = false) {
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
    if (as_nobody && !pellmoor::test_support::become_nobody()) _exit(126);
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

// pellmoor-cli scrape with standard output on a pipe, read as it comes.
class LiveScrape {
 public:
  explicit LiveScrape(const std::string& list) {
    int out[2];
    if (pipe(out) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      std::vector<std::string> args{PELLMOOR_CLI, "scrape", list};
      execv(PELLMOOR_CLI, argv_of(args).data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
  }
  ~LiveScrape() {
    if (fd_ >= 0) finish();
  }
  LiveScrape(const LiveScrape&) = delete;
  LiveScrape& operator=(const LiveScrape&) = delete;

  // False when the output ends without `text`.
  bool read_until(std::string_view text) {
    char buffer[4096];
    while (output_.find(text) == std::string::npos) {
      const ssize_t count = fd_ < 0 ? 0 : read(fd_, buffer, sizeof buffer);
      if (count <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
  }
  void interrupt() const { kill(child_, SIGINT); }
  // Reads the rest of the output and returns the exit status.
  int finish() {
    output_ += read_all(fd_);
    close(fd_);
    fd_ = -1;
    return exit_status(child_);
  }
  const std::string& output() const { return output_; }

 private:
  pid_t child_ = -1;
  int fd_ = -1;
  std::string output_;
};

#endif

class ScrapeCommandTest : public ::testing::Test {
 protected:
  ScrapeCommandTest() {
    // The runs' lock files go here, and the children inherit it.
    environment_.set("XDG_DATA_HOME", (directory_.path() / "data").string());
    environment_.set("APPDATA", (directory_.path() / "data").string());
    // Nothing to look up: every row is done already or has no link.
    csv_ =
        directory_.write("creators.csv", "Link,Email\nhttps://x.test/@a,a@mail.co\n,\nhttps://x.test/@c,-\n")
            .string();
  }
  // Links at a closed local port: each lookup fails at once, then waits to retry.
  std::string closed_port_list() const {
    return directory_.write("closed.csv", "Link\nhttp://127.0.0.1:1/@a\nhttp://127.0.0.1:1/@b\n").string();
  }

  TemporaryDirectory directory_;
  ScopedEnvironment environment_;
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
            "3 of 3 rows done \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 done in 0 s\n");
}

#ifndef _WIN32
// Windows has no pseudo-terminal to give the child.
TEST_F(ScrapeCommandTest, ProgressIsRedrawnOnlyOnATerminal) {
  const Captured run = run_on_terminal({PELLMOOR_CLI, "scrape", csv_, "--start-row", "3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("\r\x1b[K0 of 2 rows done \u00B7 row 3 next \u00B7 0 emails"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Row 3: No profile URL; skipping."), std::string::npos);
  EXPECT_NE(run.output.find(
                "2 of 2 rows done \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 done in "),
            std::string::npos);
}
#endif

TEST_F(ScrapeCommandTest, RefusedStartsAndUsageErrorsExitWithTwo) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"scrape", "missing.csv"}, "[!] Choose a valid CSV file first.\n"},
      {{"scrape", "CSV", "--start-row", "x"}, "[!] Start Row must be a number (e.g. 2).\n"},
      {{"scrape", "CSV", "--end-row", "1"}, "[!] End Row must be greater than or equal to Start Row.\n"},
      {{"scrape"},
       "Usage: pellmoor-cli scrape FILE [OPTIONS]\n"
       "Run 'pellmoor-cli scrape --help' for more.\n"},
      {{"scrape", "CSV", "--start-row"},
       "Usage: pellmoor-cli scrape FILE [OPTIONS]\n"
       "Run 'pellmoor-cli scrape --help' for more.\n"},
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

#ifndef _WIN32
// Every save creates its new file beside the CSV: a folder that allows none
// is refused before any lookup, not after the first one.
TEST_F(ScrapeCommandTest, FolderWithoutNewFilesIsRefusedBeforeAnyLookup) {
  const std::filesystem::path folder = directory_.path() / "closed";
  std::filesystem::create_directory(folder);
  const std::filesystem::path list = directory_.write("closed/creators.csv", "Link\nhttp://127.0.0.1:1/@a\n");
  const std::string before = pellmoor::test_support::file_bytes(list);
  chmod(directory_.path().c_str(), 0755);
  chmod(list.c_str(), 0666);
  chmod(folder.c_str(), 0555);
  const Captured run = run_with_pipes({PELLMOOR_CLI, "scrape", list.string()}, true);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "[!] The folder of the CSV does not allow new files, and every save needs one. Move the CSV to a "
            "folder you can write to (for example Documents) and run the command again.\n");
  EXPECT_EQ(pellmoor::test_support::file_bytes(list), before);
}
#endif

// Found as the run reads the file, yet a refusal like Start's.
TEST_F(ScrapeCommandTest, StartRowBeyondTheDataExitsWithTwo) {
  const Captured run = run_with_pipes({PELLMOOR_CLI, "scrape", csv_, "--start-row", "99"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "[!] Selected start row is beyond the CSV data.\n");
  EXPECT_EQ(run.errors, "No rows to scrape in this range \u00B7 done in 0 s\n");
}

// A file name in letters of several scripts reaches the run whole, on
// Windows too, where a program's 8-bit arguments cannot hold them.
TEST_F(ScrapeCommandTest, ListNamedInLettersOfAnyScriptIsRun) {
  const std::filesystem::path list =
      directory_.path() / pellmoor::platform::path_from_utf8("Zo\xC3\xAB \xE6\x95\xB0\xE6\x8D\xAE.csv");
  std::filesystem::copy_file(csv_, list);
  const Captured run = run_with_pipes({PELLMOOR_CLI, "scrape", pellmoor::platform::path_text(list)});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.output, ::testing::StartsWith("[*] Scraping CSV rows 2 through 4...\n"));
}

TEST_F(ScrapeCommandTest, SecondRunOnALockedCsvIsRefused) {
  const std::string before = pellmoor::test_support::file_bytes(csv_);
  {
    // This process stands for a window whose run is working on the file.
    const auto other_run =
        pellmoor::creator_list::RunLock::try_acquire(csv_, pellmoor::runs::run_lock_folder());
    ASSERT_TRUE(other_run);
    const Captured run = run_with_pipes({PELLMOOR_CLI, "scrape", csv_});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "[!] Another run is already working on this CSV.\n");
  }
  EXPECT_EQ(pellmoor::test_support::file_bytes(csv_), before);
  EXPECT_EQ(run_with_pipes({PELLMOOR_CLI, "scrape", csv_}).status, 0);
}

#ifndef _WIN32
// Ctrl-C acts as Stop: the row in progress completes and is saved. (On
// Windows, Ctrl-C reaches only processes that share the sender's console.)
TEST_F(ScrapeCommandTest, InterruptStopsAfterTheRowInProgress) {
  LiveScrape run(closed_port_list());
  ASSERT_TRUE(run.read_until("Row 2: Scraping")) << run.output();
  run.interrupt();
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.output(),
            "[*] Scraping CSV rows 2 through 3...\n"
            "Row 2: Scraping http://127.0.0.1:1/@a...\n"
            "[*] Stopping scraper... Finishing current row.\n"
            " -> Result saved: Error Fetching\n"
            "[*] Scraping stopped.\n"
            "[*] Stopped before row 3: 1 row of the range is left. Run the command again to carry on.\n"
            "\n[\u2714] Finished processing the selected CSV rows!\n");
}

// A second Ctrl-C ends the process at once, without waiting for the row.
TEST_F(ScrapeCommandTest, SecondInterruptEndsTheProcessWith130) {
  const std::string list = closed_port_list();
  const std::string before = pellmoor::test_support::file_bytes(list);
  LiveScrape run(list);
  ASSERT_TRUE(run.read_until("Row 2: Scraping")) << run.output();
  run.interrupt();
  ASSERT_TRUE(run.read_until("[*] Stopping scraper")) << run.output();
  run.interrupt();
  EXPECT_EQ(run.finish(), 130);
  // The lookup of row 2 waits out its retry; the process ended before it could save.
  EXPECT_EQ(run.output().find("Result saved"), std::string::npos) << run.output();
  EXPECT_EQ(pellmoor::test_support::file_bytes(list), before);
  EXPECT_THAT(directory_.entries(), ::testing::UnorderedElementsAre("creators.csv", "closed.csv", "data"));
}
#endif

#ifdef __linux__
// Without a usable libcurl no request can be made: one plain error, never a
// crash, and in a run never a row of "Error Fetching". (Elsewhere the program links it.)
TEST_F(ScrapeCommandTest, MissingHttpLibraryIsReportedOnce) {
  const std::filesystem::path libraries = directory_.path() / "libraries";
  std::filesystem::create_directory(libraries);
  directory_.write("libraries/libcurl.so.4", "");  // found first, and not a library
  environment_.set("LD_LIBRARY_PATH", libraries.string());

  const Captured lookup = run_with_pipes({PELLMOOR_CLI, "lookup", "http://127.0.0.1:1/@a"});
  EXPECT_EQ(lookup.status, 1);
  EXPECT_EQ(lookup.output, "");
  EXPECT_THAT(lookup.errors, ::testing::StartsWith("pellmoor-cli lookup: Cannot load the HTTP library ("));

  const std::string list = closed_port_list();
  const std::string before = pellmoor::test_support::file_bytes(list);
  const Captured scrape = run_with_pipes({PELLMOOR_CLI, "scrape", list});
  EXPECT_EQ(scrape.status, 1);
  EXPECT_THAT(scrape.output, ::testing::HasSubstr("Cannot load the HTTP library ("));
  EXPECT_EQ(scrape.output.find("Error Fetching"), std::string::npos) << scrape.output;
  EXPECT_EQ(pellmoor::test_support::file_bytes(list), before);
  EXPECT_THAT(pellmoor::test_support::file_bytes(directory_.path() / "data" / "Harlowgate" / "error.log"),
              ::testing::HasSubstr("HttpLibraryError"));
}
#endif

// The run's back-off as the command line sets it, in process against the local site.
class ScrapeWhenBlockedTest : public ::testing::Test {
 protected:
  ScrapeWhenBlockedTest() {
    environment_.set("XDG_DATA_HOME", (directory_.path() / "data").string());
    settings_.http = {.ca_bundle = site_.ca_bundle(), .guard_exempt_port = site_.port()};
    settings_.profile_lookup.http = settings_.http;
    settings_.profile_lookup.profile_url_prefix = site_.url("/@");
    settings_.profile_lookup.retry_wait = std::chrono::milliseconds(10);
    settings_.row_pause = std::chrono::milliseconds(1);
  }

  // A list of `names` whose profiles answer with `status`, or a profile page for status 200.
  std::string list_of(const std::vector<std::pair<std::string, int>>& profiles) {
    std::vector<std::pair<std::string, pellmoor::test_support::SiteResponse>> pages;
    for (const auto& [name, status] : profiles) {
      pellmoor::test_support::SiteResponse response;
      response.status = status;
      response.body =
          status == 200 ? pellmoor::discovery::test_pages::profile_page("\"mail " + name + "@mail.co\"", name)
                        : "busy";
      pages.emplace_back(name, response);
    }
    return list_of(pages);
  }

  // A list of `names` whose profiles answer as given.
  std::string list_of(
      const std::vector<std::pair<std::string, pellmoor::test_support::SiteResponse>>& profiles) {
    std::string content = "Username,Link\n";
    for (const auto& [name, response] : profiles) {
      site_.on("/@" + name, response);
      content += name + "," + site_.url("/@" + name) + "\n";
    }
    return directory_.write("creators.csv", content).string();
  }

  std::pair<int, std::string> scrape(std::vector<std::string> args) {
    std::ostringstream out;
    const int status = pellmoor::cli::run_scrape_command(args, settings_, out);
    return {status, out.str()};
  }

  TemporaryDirectory directory_;
  ScopedEnvironment environment_;
  pellmoor::test_support::TestSite site_;
  pellmoor::runs::ScrapeSettings settings_;
};

TEST_F(ScrapeWhenBlockedTest, ThreeLimitedRowsMakeAWaitAndOtherFailuresDoNot) {
  const std::string csv =
      list_of({{"a", 429}, {"b", 429}, {"c", 429}, {"d", 200}, {"e", 500}, {"f", 500}, {"g", 500}});
  const auto [status, output] = scrape({csv, "--when-blocked=wait:1s,1s"});
  EXPECT_EQ(status, 0);
  EXPECT_THAT(output,
              ::testing::HasSubstr(
                  "\n[*] The service is limiting requests (HTTP 429 on rows 2 to 4). Waiting 1 second "
                  "before row 5; press Stop to end the run.\nRow 5: "));
  EXPECT_THAT(output, ::testing::HasSubstr(" -> Result saved: d@mail.co"));
  EXPECT_EQ(output.find("The service"), output.rfind("The service")) << "one wait only";
}

TEST_F(ScrapeWhenBlockedTest, StopEndsTheRunAtTheFirstDetectionWithStatus3) {
  const std::string csv = list_of({{"a", 429}, {"b", 429}, {"c", 429}, {"d", 200}});
  const auto [status, output] = scrape({csv, "--when-blocked=stop"});
  EXPECT_EQ(status, 3);
  EXPECT_THAT(output, ::testing::HasSubstr(
                          "[!] The service is limiting requests (HTTP 429 on rows 2 to 4). Stopped; press "
                          "Start later to carry on. Rows that ended with \"Error Fetching\" are looked up "
                          "again.\n"));
  for (const auto& request : site_.requests()) EXPECT_NE(request.path, "/@d");
}

// The security check in place of every profile is the service turning the
// run away, not four creators without an address.
TEST_F(ScrapeWhenBlockedTest, SecurityCheckPagesStopTheRunAndStayToBeLookedUpAgain) {
  pellmoor::test_support::SiteResponse check;
  check.body = pellmoor::discovery::test_pages::security_check_page();
  const std::string csv = list_of({{"a", check}, {"b", check}, {"c", check}, {"d", check}});
  const auto [status, output] = scrape({csv, "--when-blocked=stop"});
  EXPECT_EQ(status, 3);
  EXPECT_THAT(output,
              ::testing::HasSubstr("[!] The service is limiting requests (security check on rows 2 to 4)."));
  EXPECT_EQ(pellmoor::test_support::file_bytes(csv),
            "\xEF\xBB\xBFUsername,Link,Email Scraping\r\na," + site_.url("/@a") + ",Error Fetching\r\nb," +
                site_.url("/@b") + ",Error Fetching\r\nc," + site_.url("/@c") + ",Error Fetching\r\nd," +
                site_.url("/@d") + ",\r\n");
}

// --check-domains is the window's "Check that e-mail domains receive mail".
TEST_F(ScrapeWhenBlockedTest, CheckDomainsWritesTheEmailDomainColumn) {
  std::vector<std::string> asked;
  settings_.domain_check.lookup = [&](std::string_view domain) {
    asked.emplace_back(domain);
    return pellmoor::discovery::DomainCheck{pellmoor::discovery::DomainVerdict::receives_mail, ""};
  };
  const std::string csv = list_of({{"a", 200}, {"b", 500}});
  const auto [status, output] = scrape({csv, "--check-domains"});
  EXPECT_EQ(status, 0);
  EXPECT_THAT(output, ::testing::HasSubstr(" -> Result saved: a@mail.co (receives mail)\n"));
  EXPECT_EQ(pellmoor::test_support::file_bytes(csv),
            "\xEF\xBB\xBFUsername,Link,Email Scraping,Email Domain\r\na," + site_.url("/@a") +
                ",a@mail.co,receives mail\r\nb," + site_.url("/@b") + ",Error Fetching,\r\n");
  EXPECT_THAT(asked, ::testing::ElementsAre("mail.co"));
}

}  // namespace
