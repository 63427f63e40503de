/*
 * Translates the lookup's and the domain check's enums into the creator list's own and leaves the
 * wording of the cell to that library, so this code holds no result text itself.
 */
#include "runs/stored_result.h"

#include "creator_list/email_domain_cell.h"
#include "creator_list/progress.h"

namespace pellmoor::runs {
namespace {

// A failed fetch, or a value outside the enumerators, leaves the switch and becomes an error
// result, so every path returns a kind.
creator_list::ResultKind result_kind_of(discovery::OutcomeKind kind) {
  switch (kind) {
    case discovery::OutcomeKind::address: return creator_list::ResultKind::address;
    case discovery::OutcomeKind::no_address: return creator_list::ResultKind::no_address;
    case discovery::OutcomeKind::need_log_in: return creator_list::ResultKind::need_log_in;
    case discovery::OutcomeKind::error_fetching: break;
  }
  return creator_list::ResultKind::error;
}

// A verdict that matches no returning case ends as not_checked, which claims nothing about the
// domain.
creator_list::DomainState domain_state_of(discovery::DomainVerdict verdict) {
  switch (verdict) {
    case discovery::DomainVerdict::receives_mail: return creator_list::DomainState::receives_mail;
    case discovery::DomainVerdict::refuses_mail: return creator_list::DomainState::refuses_mail;
    case discovery::DomainVerdict::no_such_domain: return creator_list::DomainState::no_such_domain;
    case discovery::DomainVerdict::no_mail_server: return creator_list::DomainState::no_mail_server;
    case discovery::DomainVerdict::not_checked: break;
  }
  return creator_list::DomainState::not_checked;
}

}  // namespace

std::string stored_result(const discovery::Outcome& outcome) {
  return creator_list::result_text(result_kind_of(outcome.kind), outcome.address);
}

std::string stored_email_domain(const discovery::DomainCheck& check) {
  return creator_list::email_domain_cell_text({domain_state_of(check.verdict), check.hint});
}

}  // namespace pellmoor::runs
