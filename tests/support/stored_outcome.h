#pragma once

#include <string>
#include <string_view>

#include "creator_list/progress.h"
#include "discovery/outcome.h"

namespace pellmoor::test_support {

// The lookup outcome that a run stores as `text`, so that fake lookups can be
// written as the CSV reads.
inline discovery::Outcome outcome_stored_as(std::string_view text) {
  switch (creator_list::result_kind(text)) {
    case creator_list::ResultKind::address: return discovery::address_outcome(std::string(text));
    case creator_list::ResultKind::no_address:
      return discovery::outcome_of(discovery::OutcomeKind::no_address);
    case creator_list::ResultKind::need_log_in:
      return discovery::outcome_of(discovery::OutcomeKind::need_log_in);
    case creator_list::ResultKind::not_looked_up:
    case creator_list::ResultKind::error: break;
  }
  return discovery::outcome_of(discovery::OutcomeKind::error_fetching);
}

}  // namespace pellmoor::test_support
