#pragma once

#include <chrono>
#include <stop_token>

namespace pellmoor::runs {

// Waits `duration`, or less when `stop` is requested; true when it waited the
// whole time. A stop requested before the call ends it at once. Every wait
// of a run goes through here, so that Stop never has to sit one out.
bool wait_for(const std::stop_token& stop, std::chrono::steady_clock::duration duration);

}  // namespace pellmoor::runs
