#pragma once

#include <string>
#include <vector>

namespace pellmoor::creator_list {

// The bytes of a saved CSV file: a UTF-8 byte-order mark, then the header and
// every row, each ending with CR LF. A field is quoted only when it holds a
// comma, a double quote, a CR or an LF, with inner quotes doubled; every other
// field is written bare, spaces included, except a record of one empty field,
// which is written as "" so that it does not read back as a blank line.
std::string format_csv(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);

}  // namespace pellmoor::creator_list
