// pellmoor-cli check-domains FILE: the "Email Domain" column for a list that
// an earlier run, or one without the check, left behind.

#include "cli/check_domains_command.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "platform/files.h"
#include "platform/message_queue.h"
#include "platform/process_exit.h"
#include "runs/domain_list_check.h"
#include "runs/run_start.h"

namespace pellmoor::cli {
namespace {

constexpr std::string_view STOPPING_LINE = "[*] Stopping the domain check...";

}  // namespace

int run_check_domains_command(const std::vector<std::string>& args,
                              const discovery::DomainCheckSettings& settings, std::ostream& out) {
  if (args.size() != 1 || args[0].empty() || args[0].starts_with("-")) throw UsageError();
  // Refused as a run is refused, its lock taken as a run takes it.
  runs::StartCheck check = runs::check_start(platform::path_from_utf8(args[0]), "", "",
                                             runs::run_lock_folder(), runs::COMMAND_LINE_WORDS);
  if (!check.refusal.empty()) {
    std::cerr << check.refusal << '\n';
    return 2;
  }

  // Lines of the check, then no value when it has ended; this thread prints
  // them all, and watches for Ctrl-C meanwhile.
  platform::MessageQueue<std::optional<std::string>> messages;
  std::atomic<bool> stop{false};
  runs::DomainListOutcome outcome;
  std::exception_ptr failure;
  catch_interrupts();
  std::jthread worker([&] {
    try {
      outcome = runs::check_list_domains(
          std::move(check.request), settings, [&stop] { return stop.load(); },
          [&messages](std::string line) { messages.put(std::move(line)); });
    } catch (...) {
      failure = std::current_exception();
    }
    messages.put(std::nullopt);
  });
  for (bool finished = false; !finished;) {
    if (interrupts_received() >= 2) platform::end_process_after_saves(INTERRUPTED_STATUS);
    if (interrupts_received() >= 1 && !stop.exchange(true)) out << STOPPING_LINE << std::endl;
    if (auto message = messages.wait_take_for(INTERRUPT_CHECK_INTERVAL)) {
      if (*message) {
        out << **message << std::endl;
      } else {
        finished = true;
      }
    }
  }
  worker.join();
  restore_interrupts();
  if (failure) std::rethrow_exception(failure);
  switch (outcome.ending) {
    case runs::DomainListEnding::saved: out << runs::describe_domain_list_outcome(outcome) << '\n'; break;
    case runs::DomainListEnding::not_saved: return 1;
    case runs::DomainListEnding::no_addresses:
    case runs::DomainListEnding::stopped: break;
  }
  return out.flush() ? 0 : 1;
}

int run_check_domains_command(const std::vector<std::string>& args) {
  return run_check_domains_command(args, {}, std::cout);
}

}  // namespace pellmoor::cli
