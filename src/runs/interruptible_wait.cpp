#include "runs/interruptible_wait.h"

#include <condition_variable>
#include <mutex>

namespace pellmoor::runs {

bool wait_for(const std::stop_token& stop, std::chrono::steady_clock::duration duration) {
  std::mutex mutex;
  std::condition_variable woken;
  // Notifying under the lock means the request cannot slip in between the
  // waiter's check and its sleep.
  const std::stop_callback wake(stop, [&] {
    const std::lock_guard lock(mutex);
    woken.notify_all();
  });
  std::unique_lock lock(mutex);
  return !woken.wait_for(lock, duration, [&] { return stop.stop_requested(); });
}

}  // namespace pellmoor::runs
