/*
 * Builds the grouped text front to back from the decimal digits.
 */
#include "platform/number_format.h"

namespace pellmoor::platform {

std::string group_thousands(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 1234567, commas go in where 6 and 3 digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace pellmoor::platform
