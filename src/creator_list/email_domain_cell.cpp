#include "creator_list/email_domain_cell.h"

#include <array>

#include "platform/unicode.h"

namespace pellmoor::creator_list {
namespace {

// U+00B7 MIDDLE DOT, as the window's progress line separates its parts.
constexpr std::string_view SEPARATOR = " \u00B7 ";
constexpr std::string_view HINT_END = "?";

constexpr std::array<DomainState, 5> STATES = {DomainState::receives_mail, DomainState::refuses_mail,
                                               DomainState::no_such_domain, DomainState::no_mail_server,
                                               DomainState::not_checked};

std::optional<DomainState> state_of(std::string_view text) {
  for (const DomainState state : STATES) {
    if (domain_state_text(state) == text) return state;
  }
  return std::nullopt;
}

}  // namespace

std::string_view domain_state_text(DomainState state) noexcept {
  switch (state) {
    case DomainState::receives_mail: return "receives mail";
    case DomainState::refuses_mail: return "refuses mail";
    case DomainState::no_such_domain: return "no such domain";
    case DomainState::no_mail_server: return "no mail server";
    case DomainState::not_checked: return "not checked";
  }
  return "not checked";
}

bool is_undeliverable(DomainState state) noexcept {
  switch (state) {
    case DomainState::refuses_mail:
    case DomainState::no_such_domain:
    case DomainState::no_mail_server: return true;
    case DomainState::receives_mail:
    case DomainState::not_checked: return false;
  }
  return false;
}

std::string email_domain_cell_text(const EmailDomainCell& cell) {
  std::string text(domain_state_text(cell.state));
  if (!cell.hint.empty()) text.append(SEPARATOR).append(cell.hint).append(HINT_END);
  return text;
}

std::optional<EmailDomainCell> read_email_domain_cell(std::string_view text) {
  text = platform::trim_white_space(text);
  const std::size_t separator = text.find(SEPARATOR);
  const std::optional<DomainState> state = state_of(text.substr(0, separator));
  if (!state) return std::nullopt;
  if (separator == std::string_view::npos) return EmailDomainCell{*state, {}};
  std::string_view hint = text.substr(separator + SEPARATOR.size());
  if (!hint.ends_with(HINT_END)) return std::nullopt;
  hint.remove_suffix(HINT_END.size());
  // A hint is one domain name: a cell with anything else in it is the user's own note.
  if (hint.empty() || hint.find_first_of(" \t?") != std::string_view::npos) return std::nullopt;
  return EmailDomainCell{*state, std::string(hint)};
}

}  // namespace pellmoor::creator_list
