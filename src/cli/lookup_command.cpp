// pellmoor-cli lookup [--follow-bio-link] [--json] LINK: the lookup result
// that a run would store for one profile link.

#include "cli/lookup_command.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"

namespace pellmoor::cli {

int run_lookup(const std::vector<std::string>& args, const LookupCommandSettings& settings, std::ostream& out,
               std::ostream& notes) {
  bool follow = false;
  bool json = false;
  std::string link;
  for (const std::string& arg : args) {
    if (arg == "--follow-bio-link") {
      follow = true;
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
  // One session for the profile and its link page, as in a run; the lookup never fails.
  platform::HttpSession session(settings.http);
  discovery::ProfileReading reading = discovery::look_up_profile(link, &session, settings.profile_lookup);
  discovery::CreatorResult found{reading.result, discovery::profile_email_source(reading.result),
                                 reading.bio_link};
  if (follow) {
    found = discovery::follow_bio_link(std::move(reading.result), std::move(reading.bio_link), session,
                                       settings.bio_link,
                                       [&notes](const std::string& line) { notes << line << '\n'; });
  }
  if (json) {
    const nlohmann::ordered_json object{
        {"result", found.result}, {"email_source", found.email_source}, {"bio_link", found.bio_link}};
    out << object.dump() << '\n';
  } else {
    out << found.result << '\n';
  }
  return 0;
}

int run_lookup_command(const std::vector<std::string>& args) {
  return run_lookup(args, {}, std::cout, std::cerr);
}

}  // namespace pellmoor::cli
