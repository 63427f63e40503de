#pragma once

#include <string>

#include "discovery/mail_domain.h"
#include "discovery/outcome.h"

namespace pellmoor::runs {

// The text that a lookup's outcome leaves in a row's result column, which is
// also what the log and the CLI show. The words are the creator list's.
std::string stored_result(const discovery::Outcome& outcome);

// The text that a domain check leaves in a row's "Email Domain" column, in
// the creator list's words: "receives mail", "no such domain · gmail.com?".
std::string stored_email_domain(const discovery::DomainCheck& check);

}  // namespace pellmoor::runs
