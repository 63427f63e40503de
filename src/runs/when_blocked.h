#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::runs {

// Rows in a row that the service turns away before the run takes it as limiting requests.
inline constexpr int BLOCKED_ROWS_BEFORE_BACK_OFF = 3;

// What a run does once the service limits its requests: wait before the next
// row, each time longer, or end at once.
struct WhenBlocked {
  bool stop = false;
  // One wait per detection, in order; once they are used up the run ends.
  std::vector<std::chrono::milliseconds> waits{std::chrono::minutes(5), std::chrono::minutes(15),
                                               std::chrono::minutes(30)};
  bool operator==(const WhenBlocked&) const = default;
};

// "wait" (the default schedule), "wait:DURATIONS" with a comma list of whole
// numbers with s or m ("wait:2s,3s"), or "stop"; no value for anything else.
std::optional<WhenBlocked> parse_when_blocked(std::string_view text);

// "5 minutes", "1 minute", "90 seconds": a wait as the log line says it.
std::string describe_wait(std::chrono::milliseconds wait);

}  // namespace pellmoor::runs
