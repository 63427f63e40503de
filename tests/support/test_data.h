#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace pellmoor::test_support {

// A file under the fixtures folder, which CTest names in PELLMOOR_TEST_DATA.
inline std::string test_data_path(std::string_view relative) {
  const auto folder = platform::environment_variable("PELLMOOR_TEST_DATA");
  if (!folder) throw std::runtime_error("PELLMOOR_TEST_DATA is not set; run the tests through ctest");
  return *folder + "/" + std::string(relative);
}

}  // namespace pellmoor::test_support
