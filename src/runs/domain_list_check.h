#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "discovery/mail_domain.h"
#include "runs/run_start.h"

namespace pellmoor::runs {

// How a check of a saved list ended.
enum class DomainListEnding {
  saved,         // the "Email Domain" column was written
  no_addresses,  // the list holds no address; the file is left as it was
  stopped,       // stopped before the save; the file is left as it was
  not_saved,     // another program kept changing the file, or held it open
};

// What the check found, by distinct address (letter case ignored) of the
// list as saved.
struct DomainListOutcome {
  DomainListEnding ending = DomainListEnding::saved;
  std::size_t addresses = 0;
  std::size_t domains = 0;
  std::size_t receives_mail = 0;
  std::size_t undeliverable = 0;  // no such domain, no mail server, refuses mail
  std::size_t not_checked = 0;
  std::size_t hints = 0;  // addresses whose domain may be a typo of a webmail domain
  bool operator==(const DomainListOutcome&) const = default;
};

// Saves that another program's change may cause before the check gives up.
inline constexpr int DOMAIN_LIST_SAVE_ATTEMPTS = 3;

// "Checked 120 addresses at 85 domains: 110 receive mail, 6 undeliverable, 4 not checked; 3 typo hints."
std::string describe_domain_list_outcome(const DomainListOutcome& outcome);

// Checks the mail domain of every address in the list that `request` names
// and holds the run lock of (as check_start gives it; its rows are not used:
// the whole list is checked), up to `settings.concurrency` domains at a time,
// then writes every row's "Email Domain" cell in one save, as a run saves: the
// cell of a row with an address gets its verdict, that of any other row is
// emptied. When another program changed the file during the check, the file
// is read again and the verdicts, which the check keeps, are written into the
// rows as they are now, so that change is kept too. Once `stopped` says so,
// the check ends without saving. Lines for the user go to `line`; the lock is
// released on the way out. Throws the errors of load_creator_csv and
// save_creator_csv but for those of a change or a file held open.
DomainListOutcome check_list_domains(RunRequest request, const discovery::DomainCheckSettings& settings,
                                     const std::function<bool()>& stopped,
                                     const std::function<void(std::string)>& line);

}  // namespace pellmoor::runs
