#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runs/scrape_worker.h"

namespace pellmoor::cli {

// run_scrape_command with the run's settings given and the activity log
// written to `out`; the options of `args` override the settings they name.
// Tests point the settings at the local site.
int run_scrape_command(const std::vector<std::string>& args, runs::ScrapeSettings settings,
                       std::ostream& out);

}  // namespace pellmoor::cli
