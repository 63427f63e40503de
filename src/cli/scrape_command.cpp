// pellmoor-cli scrape: the window's run from a terminal. Standard output gets
// exactly the activity-log lines; the progress line goes to standard error.

#include "cli/scrape_command.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "platform/files.h"
#include "platform/overloaded.h"
#include "platform/process_exit.h"
#include "platform/unicode.h"
#include "runs/run_progress.h"
#include "runs/run_start.h"
#include "runs/scrape_worker.h"
#include "runs/ui_message.h"
#include "runs/when_blocked.h"

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#define PELLMOOR_ISATTY _isatty
#define PELLMOOR_FILENO _fileno
#else
#include <unistd.h>
#define PELLMOOR_ISATTY isatty
#define PELLMOOR_FILENO fileno
#endif

namespace pellmoor::cli {
namespace {

// Exit status of a run that the service's limits ended.
constexpr int BLOCKED_STATUS = 3;

struct ScrapeArguments {
  std::string path;
  std::string start_row;
  std::string end_row;
  bool follow_bio_link = false;
  bool check_domains = false;
  runs::WhenBlocked when_blocked;
};

std::optional<ScrapeArguments> parse_arguments(const std::vector<std::string>& args) {
  ScrapeArguments parsed;
  bool have_path = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--start-row" || args[i] == "--end-row") && i + 1 < args.size()) {
      std::string& field = args[i] == "--start-row" ? parsed.start_row : parsed.end_row;
      field = args[++i];
    } else if (args[i] == "--follow-bio-link") {
      parsed.follow_bio_link = true;
    } else if (args[i] == "--check-domains") {
      parsed.check_domains = true;
    } else if (args[i].starts_with("--when-blocked=")) {
      std::optional<runs::WhenBlocked> when_blocked = runs::parse_when_blocked(
          std::string_view(args[i]).substr(std::string_view("--when-blocked=").size()));
      if (!when_blocked) return std::nullopt;
      parsed.when_blocked = std::move(*when_blocked);
    } else if (!have_path && !args[i].starts_with("--")) {
      parsed.path = args[i];
      have_path = true;
    } else {
      return std::nullopt;
    }
  }
  if (!have_path) return std::nullopt;
  return parsed;
}

// True when standard error's terminal reads the escape that clears a line.
// A Windows console does once asked to; one too old to be asked cannot.
bool terminal_clears_lines() {
#ifdef _WIN32
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return true;
#endif
}

// Redraws one line of standard error in place, when it is a terminal: with
// the clear-line escape where the terminal reads it, else by writing spaces
// over what the line showed.
class ProgressLine {
 public:
  ProgressLine()
      : enabled_(PELLMOOR_ISATTY(PELLMOOR_FILENO(stderr)) != 0),
        clears_lines_(enabled_ && terminal_clears_lines()) {}

  void show(const runs::RunProgress& progress) {
    last_ = progress;
    if (!enabled_) return;
    const std::string text = runs::describe_run_progress(progress);
    const std::size_t width = platform::code_point_length(text);
    if (clears_lines_) {
      std::cerr << "\r\x1b[K" << text << std::flush;
    } else {
      std::cerr << '\r' << text << std::string(width_ > width ? width_ - width : 0, ' ') << std::flush;
    }
    width_ = width;
    shown_ = true;
  }

  // Clears the line so that a log line on standard output starts at the margin.
  void clear() {
    if (!shown_) return;
    if (clears_lines_) {
      std::cerr << "\r\x1b[K" << std::flush;
    } else {
      std::cerr << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    }
    width_ = 0;
    shown_ = false;
  }

  void print_summary() {
    clear();
    if (last_) std::cerr << runs::describe_run_progress(*last_) << '\n';
  }

 private:
  bool enabled_;
  bool clears_lines_;
  bool shown_ = false;
  std::size_t width_ = 0;  // in code points, of the line on screen
  std::optional<runs::RunProgress> last_;
};

}  // namespace

int run_scrape_command(const std::vector<std::string>& args, runs::ScrapeSettings settings,
                       std::ostream& out) {
  const auto parsed = parse_arguments(args);
  if (!parsed) throw UsageError();
  runs::StartCheck check =
      runs::check_start(platform::path_from_utf8(parsed->path), parsed->start_row, parsed->end_row,
                        runs::run_lock_folder(), runs::COMMAND_LINE_WORDS);
  if (!check.refusal.empty()) {
    std::cerr << check.refusal << '\n';
    return 2;
  }

  runs::UiQueue queue;
  runs::RunOutcome outcome = runs::RunOutcome::failed;
  catch_interrupts();
  settings.follow_bio_link = parsed->follow_bio_link;
  settings.check_domains = parsed->check_domains;
  settings.when_blocked = parsed->when_blocked;
  std::jthread worker([&](const std::stop_token& stop) {
    outcome = runs::process_csv(std::move(check.request), stop, queue, settings);
  });

  ProgressLine progress;
  for (bool finished = false; !finished;) {
    if (interrupts_received() >= 2) {
      progress.clear();
      platform::end_process_after_saves(INTERRUPTED_STATUS);
    }
    // The run queues its line for Stop, which the loop below prints.
    if (interrupts_received() >= 1) worker.request_stop();
    if (auto message = queue.wait_take_for(INTERRUPT_CHECK_INTERVAL)) {
      std::visit(platform::Overloaded{[&](const platform::LogLine& line) {
                                        progress.clear();
                                        out << line.text << std::endl;
                                      },
                                      [&](const runs::RunProgress& figures) { progress.show(figures); },
                                      [&](const runs::RunFinished&) { finished = true; },
                                      // The table is the window's.
                                      [](const runs::RowUpdate&) {}},
                 *message);
    }
  }
  worker.join();
  restore_interrupts();
  progress.print_summary();
  switch (outcome) {
    // A run that could not save, because another program changed or held the file, did not do its work
    // either.
    case runs::RunOutcome::failed:
    case runs::RunOutcome::not_saved: return 1;
    // Refused as the run read the file, before any work: a refusal like Start's.
    case runs::RunOutcome::beyond_data: return 2;
    case runs::RunOutcome::blocked: return BLOCKED_STATUS;
    case runs::RunOutcome::finished:
    case runs::RunOutcome::stopped: break;
  }
  return 0;
}

int run_scrape_command(const std::vector<std::string>& args) {
  return run_scrape_command(args, {}, std::cout);
}

}  // namespace pellmoor::cli
