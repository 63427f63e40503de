#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "discovery/bio_link.h"
#include "discovery/profile_lookup.h"
#include "platform/http_session.h"

namespace pellmoor::cli {

// What `lookup` reads with. The command keeps the defaults; tests point them
// at the local test site and shorten the retry wait.
struct LookupCommandSettings {
  // The one session, for the profile page and its link page, as in a run.
  platform::HttpSettings http;
  discovery::LookupSettings profile_lookup;
  discovery::BioLinkSettings bio_link;
};

// pellmoor-cli lookup [--follow-bio-link] [--json] LINK with `settings`: the
// result goes to `out`, what --follow-bio-link did to `notes`. Returns the
// exit status; throws UsageError for arguments that do not fit.
int run_lookup(const std::vector<std::string>& args, const LookupCommandSettings& settings, std::ostream& out,
               std::ostream& notes);

}  // namespace pellmoor::cli
