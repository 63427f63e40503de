#include "cli/interrupts.h"

#include <csignal>

namespace pellmoor::cli {
namespace {

volatile std::sig_atomic_t interrupts = 0;

extern "C" void on_interrupt(int) {
  if (interrupts < 2) interrupts = interrupts + 1;
  // Some systems reset the handler before calling it.
  std::signal(SIGINT, on_interrupt);
}

}  // namespace

void catch_interrupts() {
  std::signal(SIGINT, on_interrupt);
}

void restore_interrupts() {
  std::signal(SIGINT, SIG_DFL);
}

int interrupts_received() noexcept {
  return interrupts;
}

}  // namespace pellmoor::cli
