#include "runs/stop_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pellmoor::runs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(StopSignalTest, WaitsTheWholeTimeUnlessStopped) {
  const struct {
    const char* name;
    bool stopped_before;
    std::chrono::milliseconds stopped_after;  // from another thread; zero: never
    std::chrono::milliseconds duration;
    bool whole;
  } cases[] = {
      {"no stop", false, 0ms, 50ms, true},
      {"stopped before", true, 0ms, 30s, false},
      {"stopped while waiting", false, 50ms, 30s, false},
      {"nothing to wait", false, 0ms, 0ms, true},
  };
  for (const auto& item : cases) {
    StopSignal stop;
    if (item.stopped_before) stop.request_stop();
    // Before the stopping thread starts, so that its delay lies within the time measured.
    const Clock::time_point started = Clock::now();
    std::jthread stop_button;
    if (item.stopped_after > 0ms) {
      stop_button = std::jthread([&] {
        std::this_thread::sleep_for(item.stopped_after);
        stop.request_stop();
      });
    }
    EXPECT_EQ(stop.wait_for(item.duration), item.whole) << item.name;
    const Clock::duration elapsed = Clock::now() - started;
    EXPECT_GE(elapsed, item.whole ? Clock::duration(item.duration) : Clock::duration(item.stopped_after))
        << item.name;
    EXPECT_LT(elapsed, 5s) << item.name;
  }
}

// The run's own lines about stopping must follow the line that the hook
// queues, so nothing may see the stop before the hook has run.
TEST(StopSignalTest, TheHookRunsOnceBeforeAnyoneSeesTheStop) {
  StopSignal stop;
  std::mutex mutex;
  std::vector<std::string> seen;
  const auto note = [&](const char* what) {
    const std::lock_guard lock(mutex);
    seen.emplace_back(what);
  };
  {
    const StopSignal::Hook hook(stop, [&] {
      // Time for the others to see the stop early, were they able to.
      std::this_thread::sleep_for(20ms);
      note("hook");
    });
    std::jthread waiter([&] {
      stop.wait_for(30s);
      note("woken");
    });
    std::jthread poller([&] {
      while (!stop.stop_requested()) std::this_thread::yield();
      note("seen");
    });
    stop.request_stop();
    stop.request_stop();
  }
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(seen.front(), "hook");

  // A hook set after the stop runs at once; one whose life has ended never runs.
  int later = 0;
  {
    const StopSignal::Hook hook(stop, [&] { ++later; });
  }
  EXPECT_EQ(later, 1);
  StopSignal other;
  {
    const StopSignal::Hook hook(other, [&] { ++later; });
  }
  other.request_stop();
  EXPECT_EQ(later, 1);
}

// Stops in a row, each from another thread and each ending a pause whose
// hook ends as the stop returns, as Stop ends a run.
TEST(StopSignalTest, EveryStopEndsItsPause) {
  for (int round = 0; round < 300; ++round) {
    StopSignal stop;
    std::atomic<bool> woken = false;
    std::jthread run([&] {
      const StopSignal::Hook hook(stop, [] {});
      stop.wait_for(30s);
      woken = true;
    });
    stop.request_stop();
    run.join();
    ASSERT_TRUE(woken) << "round " << round;
  }
}

}  // namespace
}  // namespace pellmoor::runs
