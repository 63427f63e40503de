/*
 * Parses the setting for what a run does once its requests are limited, and words a wait for the
 * log. A "wait:" list is cut at its commas and every piece goes through one strict duration
 * parser, so a single bad piece rejects the whole text.
 */
#include "runs/when_blocked.h"

#include <charconv>

namespace pellmoor::runs {
namespace {

// Longer waits are surely a slip of the keyboard.
constexpr unsigned long long LONGEST_WAIT_SECONDS = 24ULL * 60 * 60;

std::optional<std::chrono::milliseconds> parse_duration(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const unsigned long long unit_seconds = text.back() == 's' ? 1 : text.back() == 'm' ? 60 : 0;
  text.remove_suffix(1);
  unsigned long long count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The digits must reach right up to the unit, which refuses "1.5m" and "-3s". Dividing the limit
  // avoids overflow in a product: minutes may go up to 86400 / 60 = 1440. The unit test stands
  // first because a zero unit would divide by zero.
  if (unit_seconds == 0 || error != std::errc() || end != text.data() + text.size() ||
      count > LONGEST_WAIT_SECONDS / unit_seconds) {
    return std::nullopt;
  }
  return std::chrono::seconds(static_cast<long long>(count * unit_seconds));
}

std::string count_of(long long count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

}  // namespace

std::optional<WhenBlocked> parse_when_blocked(std::string_view text) {
  if (text == "stop") return WhenBlocked{.stop = true, .waits = {}};
  if (text == "wait") return WhenBlocked{};
  if (!text.starts_with("wait:")) return std::nullopt;
  text.remove_prefix(5);
  WhenBlocked when_blocked{.stop = false, .waits = {}};
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma this takes the rest of the text; an empty piece, as after the comma in
    // "wait:2s,", is refused.
    const std::optional<std::chrono::milliseconds> wait = parse_duration(text.substr(0, comma));
    if (!wait) return std::nullopt;
    when_blocked.waits.push_back(*wait);
    if (comma == std::string_view::npos) return when_blocked;
    text.remove_prefix(comma + 1);
  }
}

std::string describe_wait(std::chrono::milliseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  // Only whole minutes are worded as minutes: 120 seconds gives "2 minutes", 90 stays "90
  // seconds".
  if (seconds >= 60 && seconds % 60 == 0) return count_of(seconds / 60, "minute");
  return count_of(seconds, "second");
}

}  // namespace pellmoor::runs
