#pragma once

#include <chrono>

namespace pellmoor::cli {

// Ctrl-C for a command whose work runs on a thread of its own: the first one
// asks the work to stop, a second one ends the process at once. The thread
// that waits for the work acts on both: ending the process must wait for a
// save in flight, which a signal handler cannot do.

// A signal handler cannot wake a waiting thread, so a wait for the work ends
// this often to look for Ctrl-C.
inline constexpr auto INTERRUPT_CHECK_INTERVAL = std::chrono::milliseconds(50);

// Exit status of a process ended by Ctrl-C, as shells report it.
inline constexpr int INTERRUPTED_STATUS = 130;

// Counts Ctrl-C from now on, until restore_interrupts.
void catch_interrupts();
void restore_interrupts();
// 0, 1 or 2: the Ctrl-C counted so far, at most two.
int interrupts_received() noexcept;

}  // namespace pellmoor::cli
