#pragma once

#include <string>
#include <vector>

namespace pellmoor::cli {

int run_bookmarklet_command(const std::vector<std::string>& args);
int run_check_domains_command(const std::vector<std::string>& args);
int run_email_command(const std::vector<std::string>& args);
int run_export_command(const std::vector<std::string>& args);
int run_lookup_command(const std::vector<std::string>& args);
int run_scrape_command(const std::vector<std::string>& args);
int run_status_command(const std::vector<std::string>& args);
int run_update_check_command(const std::vector<std::string>& args);

}  // namespace pellmoor::cli
