#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "discovery/bio_link.h"
#include "discovery/mail_domain.h"
#include "discovery/profile_lookup.h"

namespace pellmoor::cli {

// What the lookup command fetches with: the program keeps the defaults;
// tests point them at the local site.
struct LookupCommandSettings {
  discovery::LookupSettings profile_lookup;  // its `http` makes the command's one session
  discovery::BioLinkSettings bio_link;
  discovery::DomainCheckSettings domain_check;
};

// run_lookup_command with its settings and its two streams given.
int run_lookup_command(const std::vector<std::string>& args, const LookupCommandSettings& settings,
                       std::ostream& out, std::ostream& err);

}  // namespace pellmoor::cli
