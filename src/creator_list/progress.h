#pragma once

#include <cstddef>
#include <string_view>

#include "creator_list/creator_csv.h"

namespace pellmoor::creator_list {

// What a row's result column holds, white space around it ignored: nothing
// yet, an error ("Error" and anything after it), "Need Log In", "-" (the page
// had no address), or else an address.
enum class ResultKind { not_looked_up, error, need_log_in, no_address, address };
ResultKind result_kind(std::string_view result);

// A stored result is final, and its row is never looked up again, when it is
// non-empty after trimming white space and does not begin with "Error".
bool is_final_result(std::string_view result);

// Where a row stands, in the order a run looks at it: a row without a link
// is skipped first, then a row with a final result; any other needs a lookup.
enum class RowState { no_link, done, to_do };
RowState row_state(const CreatorTable& table, const CreatorRows::Row& row);

// How far the work on a table has come, in the order a run looks at a row:
// rows without a link are skipped first, then rows with a final result.
struct RowProgress {
  std::size_t without_link = 0;
  std::size_t done = 0;
  std::size_t to_do = 0;
};

RowProgress count_row_progress(const CreatorTable& table);

}  // namespace pellmoor::creator_list
