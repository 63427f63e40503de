#pragma once

#include <chrono>
#include <string>

#include "platform/ui_message.h"

namespace pellmoor::runs {

// One line for people: "Row 14 of 340 · 5 emails · 2 need log in · 1 error ·
// about 12 min left" during a run; the same counts and the run's duration after it.
std::string describe_run_progress(const platform::RunProgress& progress);

// Share of the range passed, from 0 to 1.
double progress_fraction(const platform::RunProgress& progress) noexcept;

// "12 s", "42 min", "2 h 5 min".
std::string format_duration(std::chrono::milliseconds duration);

}  // namespace pellmoor::runs
