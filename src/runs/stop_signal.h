#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pellmoor::runs {

// Stop, as a run and the front end that started it share it. Built on a
// mutex and a condition variable rather than std::stop_callback: MinGW's
// libstdc++ (GCC 12) waits for a callback that another thread is running on
// an atomic wait that can miss its wake-up, and a pause whose own callback
// had just woken it hung there for good under Wine.
class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Runs the hook of the run, if one is set, on the calling thread, then
  // wakes every wait. Only the first call does anything.
  void request_stop();
  bool stop_requested() const;

  // Waits `duration`, or less once stop is requested; true when it waited the
  // whole time. A stop requested before the call ends it at once.
  bool wait_for(std::chrono::steady_clock::duration duration) const;

  // For its life, `on_stop` runs when stop is requested, before any wait
  // wakes and before stop_requested() says so; at once, on this thread, when
  // stop was requested already. It must not throw, nor call the signal back.
  // Its end waits for a hook that another thread is running.
  class Hook {
   public:
    Hook(StopSignal& signal, std::function<void()> on_stop);
    ~Hook();
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

   private:
    StopSignal& signal_;
    std::function<void()> on_stop_;
  };

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable woken_;
  bool requested_ = false;
  const std::function<void()>* hook_ = nullptr;
};

}  // namespace pellmoor::runs
