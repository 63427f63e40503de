#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::creator_list {

// Written only by runs and checks that look at e-mail domains, after the result columns.
inline constexpr std::string_view EMAIL_DOMAIN_HEADER = "Email Domain";

// What the "Email Domain" cell says of the address in the row's result column.
enum class DomainState { receives_mail, refuses_mail, no_such_domain, no_mail_server, not_checked };

// "receives mail", "refuses mail", "no such domain", "no mail server", "not checked".
std::string_view domain_state_text(DomainState state) noexcept;

// Mail to the address would bounce: no such domain, no mail server, refuses mail.
bool is_undeliverable(DomainState state) noexcept;

struct EmailDomainCell {
  DomainState state = DomainState::not_checked;
  std::string hint;  // a webmail domain the address's domain may be a typo of, or empty
  bool operator==(const EmailDomainCell&) const = default;
};

// The state's text, then " · " and the hint with a question mark when there
// is one: "receives mail", "no such domain · gmail.com?".
std::string email_domain_cell_text(const EmailDomainCell& cell);
// Reads such a cell back, white space around it ignored; no value for any
// other text (an empty cell, a user's own note).
std::optional<EmailDomainCell> read_email_domain_cell(std::string_view text);

}  // namespace pellmoor::creator_list
