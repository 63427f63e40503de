#pragma once

#include <string>
#include <vector>

#include "platform/address_length.h"

namespace pellmoor::test_support {

// Values that begin with "Error", as a failed lookup's result does, and may
// still be addresses. The lookup must find exactly these addresses in a page,
// and the creator list must count exactly these as found when a row holds them.
struct AddressCase {
  std::string value;
  bool is_address;
};

// "Error…@mail.co" of `length` characters.
inline std::string error_address_of_length(std::size_t length) {
  return "Error" + std::string(length - 13, 'a') + "@mail.co";
}

inline std::vector<AddressCase> address_cases() {
  return {
      {"ErrorCode.Design@gmail.com", true},
      {error_address_of_length(platform::MAX_ADDRESS_LENGTH), true},
      {error_address_of_length(platform::MAX_ADDRESS_LENGTH + 1), false},
      {"Error Fetching", false},
      {"Error@@mail.co", false},
      {"Error.Code@mail", false},
  };
}

}  // namespace pellmoor::test_support
