#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "creator_list/creator_csv.h"

namespace pellmoor::creator_list {

// What a lookup stores in a row's result column: an address or one of these.
inline constexpr std::string_view ERROR_FETCHING = "Error Fetching";
inline constexpr std::string_view NEED_LOG_IN = "Need Log In";
inline constexpr std::string_view NO_EMAIL_FOUND = "-";

// A value with the shape of an address: at most MAX_ADDRESS_LENGTH
// characters, no white space, exactly one "@" with a character before it,
// and after it a domain with a "." that is neither its first nor its last
// character. Only the shape is judged, not whether a lookup would take it.
bool has_address_shape(std::string_view value);

// What a row's result column holds, white space around it ignored: nothing
// yet, an address (any value of address shape, also one that begins with
// "Error"), an error ("Error" and anything after it), "Need Log In", "-" (the
// page had no address), or else an address too. This is how rows are counted
// and exported; a run decides what to look up by is_final_result.
enum class ResultKind { not_looked_up, error, need_log_in, no_address, address };
ResultKind result_kind(std::string_view result);

// The text stored for a result of that kind: the address for an address, the
// word above for the others, nothing when the row was not looked up.
std::string result_text(ResultKind kind, std::string_view address);

// A stored result is final, and its row is never looked up again, when it is
// non-empty after trimming white space and does not begin with "Error".
bool is_final_result(std::string_view result);

// Where a row stands for a run, in the order it looks at it: a row without a
// link is skipped first, then a row with a final result; any other needs a
// lookup.
enum class RowState { no_link, done, to_do };
RowState row_state(const CreatorTable& table, const CreatorRows::Row& row);

// How far the work on a table has come, by result_kind: rows without a link
// first, then rows with a result (an address, "-" or "Need Log In") as done
// and the others (none yet, or an error) as to do. An address that begins with
// "Error" counts as done, although a run looks it up again.
struct RowProgress {
  std::size_t without_link = 0;
  std::size_t done = 0;
  std::size_t to_do = 0;
};

// The figure of RowProgress that one row adds to; `kind`, when given, is the
// result_kind of its result, which a caller that has it need not pay for again.
enum class ProgressGroup { without_link, done, to_do };
ProgressGroup progress_group(const CreatorTable& table, const CreatorRows::Row& row);
ProgressGroup progress_group(const CreatorTable& table, const CreatorRows::Row& row, ResultKind kind);

RowProgress count_row_progress(const CreatorTable& table);

}  // namespace pellmoor::creator_list
