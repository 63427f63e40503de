/*
 * Turns a lookup's outcome into the text for a CSV row, by mapping the discovery kind onto the
 * creator list's own kind and leaving the wording to that library.
 */
#include "runs/stored_result.h"

#include "creator_list/progress.h"

namespace pellmoor::runs {
namespace {

creator_list::ResultKind result_kind_of(discovery::OutcomeKind kind) {
  switch (kind) {
    case discovery::OutcomeKind::address: return creator_list::ResultKind::address;
    case discovery::OutcomeKind::no_address: return creator_list::ResultKind::no_address;
    case discovery::OutcomeKind::need_log_in: return creator_list::ResultKind::need_log_in;
    // Leaves the switch for the shared return below, so a value outside the listed kinds is stored
    // as an error too.
    case discovery::OutcomeKind::error_fetching: break;
  }
  return creator_list::ResultKind::error;
}

}  // namespace

std::string stored_result(const discovery::Outcome& outcome) {
  return creator_list::result_text(result_kind_of(outcome.kind), outcome.address);
}

}  // namespace pellmoor::runs
