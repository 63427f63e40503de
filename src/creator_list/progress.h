#pragma once

#include <cstddef>
#include <string_view>

#include "creator_list/creator_csv.h"

namespace pellmoor::creator_list {

// A stored result is final, and its row is never looked up again, when it is
// non-empty after trimming white space and does not begin with "Error".
bool is_final_result(std::string_view result);

// How far the work on a table has come, in the order a run looks at a row:
// rows without a link are skipped first, then rows with a final result.
struct RowProgress {
  std::size_t without_link = 0;
  std::size_t done = 0;
  std::size_t to_do = 0;
};

RowProgress count_row_progress(const CreatorTable& table);

}  // namespace pellmoor::creator_list
