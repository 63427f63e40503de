// pellmoor-cli lookup [--follow-bio-link] [--check-domain] [--json] LINK: the
// lookup result that a run would store for one profile link.

#include "cli/lookup_command.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/commands.h"
#include "runs/stored_result.h"

namespace pellmoor::cli {

int run_lookup_command(const std::vector<std::string>& args, const LookupCommandSettings& settings,
                       std::ostream& out, std::ostream& err) {
  bool follow = false;
  bool check_domain = false;
  bool json = false;
  std::string link;
  for (const std::string& arg : args) {
    if (arg == "--follow-bio-link") {
      follow = true;
    } else if (arg == "--check-domain") {
      check_domain = true;
    } else if (arg == "--json") {
      json = true;
    } else if (link.empty() && !arg.empty() && !arg.starts_with("-")) {
      link = arg;
    } else {
      link.clear();
      break;
    }
  }
  if (link.empty()) throw UsageError();
  // One session for the profile and its link page, as in a run.
  platform::HttpSession session(settings.profile_lookup.http);
  discovery::ProfileReading reading = discovery::look_up_profile(link, &session, settings.profile_lookup);
  discovery::CreatorResult found{reading.outcome, discovery::profile_email_source(reading.outcome),
                                 reading.bio_link};
  if (follow) {
    found = discovery::follow_bio_link(std::move(reading.outcome), std::move(reading.bio_link), session,
                                       settings.bio_link,
                                       [&err](const std::string& line) { err << line << '\n'; });
  }
  const std::string result = runs::stored_result(found.outcome);
  // As a run's "Email Domain" cell: empty without an address.
  std::string email_domain;
  if (check_domain && found.outcome.kind == discovery::OutcomeKind::address) {
    email_domain = runs::stored_email_domain(
        discovery::MailDomainChecker(settings.domain_check).check(found.outcome.address));
  }
  if (json) {
    nlohmann::ordered_json object{{"result", result},
                                  {"email_source", found.email_source},
                                  {"bio_link", found.bio_link},
                                  {"reason", found.outcome.reason}};
    if (check_domain) object["email_domain"] = email_domain;
    // Escaped to ASCII, so that no control character of a page reaches a terminal.
    out << object.dump(-1, ' ', true) << '\n';
  } else {
    out << result << '\n';
    if (!email_domain.empty()) out << email_domain << '\n';
  }
  return 0;
}

int run_lookup_command(const std::vector<std::string>& args) {
  return run_lookup_command(args, {}, std::cout, std::cerr);
}

}  // namespace pellmoor::cli
