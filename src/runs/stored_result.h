#pragma once

#include <string>

#include "discovery/outcome.h"

namespace pellmoor::runs {

// The text that a lookup's outcome leaves in a row's result column, which is
// also what the log and the CLI show. The words are the creator list's.
std::string stored_result(const discovery::Outcome& outcome);

}  // namespace pellmoor::runs
