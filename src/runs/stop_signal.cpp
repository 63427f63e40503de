/*
 * One mutex guards both the flag and the hook pointer, so a stop request and a hook's start or end
 * cannot overlap, and whichever takes the lock first settles who runs the hook.
 */
#include "runs/stop_signal.h"

#include <utility>

namespace pellmoor::runs {

void StopSignal::request_stop() {
  {
    const std::lock_guard lock(mutex_);
    if (requested_) return;
    // Under the lock, so that a hook's end waits for it to return.
    if (hook_ != nullptr) (*hook_)();
    requested_ = true;
  }
  woken_.notify_all();
}

bool StopSignal::stop_requested() const {
  const std::lock_guard lock(mutex_);
  return requested_;
}

bool StopSignal::wait_for(std::chrono::steady_clock::duration duration) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping and after each wake-up, so a spurious one does not end
  // the pause.
  return !woken_.wait_for(lock, duration, [this] { return requested_; });
}

StopSignal::Hook::Hook(StopSignal& signal, std::function<void()> on_stop)
    : signal_(signal), on_stop_(std::move(on_stop)) {
  const std::lock_guard lock(signal_.mutex_);
  if (signal_.requested_) {
    on_stop_();
  } else {
    signal_.hook_ = &on_stop_;
  }
}

StopSignal::Hook::~Hook() {
  const std::lock_guard lock(signal_.mutex_);
  if (signal_.hook_ == &on_stop_) signal_.hook_ = nullptr;
}

}  // namespace pellmoor::runs
