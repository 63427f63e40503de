#include "runs/interruptible_wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace pellmoor::runs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WaitForTest, WaitsTheWholeTimeUnlessStopped) {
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
    std::stop_source stop;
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
    EXPECT_EQ(wait_for(stop.get_token(), item.duration), item.whole) << item.name;
    const Clock::duration elapsed = Clock::now() - started;
    EXPECT_GE(elapsed, item.whole ? Clock::duration(item.duration) : Clock::duration(item.stopped_after))
        << item.name;
    EXPECT_LT(elapsed, 5s) << item.name;
  }
  // A token that can never be stopped still waits its time.
  EXPECT_TRUE(wait_for(std::stop_token(), 10ms));
}

}  // namespace
}  // namespace pellmoor::runs
