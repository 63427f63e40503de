#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "discovery/mail_domain.h"

namespace pellmoor::cli {

// run_check_domains_command with the checker's settings given and its lines
// written to `out`. Tests put a lookup of their own in place of DNS.
int run_check_domains_command(const std::vector<std::string>& args,
                              const discovery::DomainCheckSettings& settings, std::ostream& out);

}  // namespace pellmoor::cli
