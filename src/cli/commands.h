#pragma once

#include <string>
#include <vector>

namespace pellmoor::cli {

int run_update_check_command(const std::vector<std::string>& args);

}  // namespace pellmoor::cli
