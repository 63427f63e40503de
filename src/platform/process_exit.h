#pragma once

#include <chrono>

namespace pellmoor::platform {

// Held by every save of a user's file for its whole length, so that ending the
// process early never cuts a save short and leaves its temporary file behind.
// Saves run side by side; once the process is ending, a new one waits forever.
class SaveInProgress {
 public:
  SaveInProgress();
  ~SaveInProgress();
  SaveInProgress(const SaveInProgress&) = delete;
  SaveInProgress& operator=(const SaveInProgress&) = delete;
};

// Ends the process at once, for the exit paths that do not wait for a run:
// lets no new save begin, waits for the saves in flight (a few milliseconds,
// at most `patience`), flushes standard output and error, and exits with
// `status` without running destructors or exit handlers. Must not be called
// while the calling thread holds a SaveInProgress.
[[noreturn]] void end_process_after_saves(
    int status, std::chrono::milliseconds patience = std::chrono::seconds(10)) noexcept;

}  // namespace pellmoor::platform
