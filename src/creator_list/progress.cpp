/*
 * Reads the text in a row's result column and answers two questions about the row: whether a run
 * should look it up (row_state) and which figure it adds to (progress_group). The first goes
 * through is_final_result, a bare prefix test, the second through result_kind, which tests for an
 * address first, so the two can differ on text beginning with "Error". Both check the link before
 * anything else. No state is kept: each answer comes from the arguments alone.
 */
#include "creator_list/progress.h"

#include "platform/address_length.h"
#include "platform/unicode.h"

namespace pellmoor::creator_list {
namespace {

bool has_link(const CreatorTable& table, const CreatorRows::Row& row) {
  return !platform::trim_white_space(row[table.link_index]).empty();
}

// The rule a run looks up again by: "Error Fetching", and any text that begins as it does.
bool begins_with_error(std::string_view trimmed) {
  // Case matters: "error fetching" is not an error here, so it is final for a run and counts as an
  // address.
  return trimmed.starts_with("Error");
}

bool has_white_space(std::string_view text) {
  // decode_code_point moves offset past the character it reads, so the loop has no step of its
  // own.
  for (std::size_t offset = 0; offset < text.size();) {
    if (platform::is_white_space(platform::decode_code_point(text, offset))) return true;
  }
  return false;
}

}  // namespace

bool has_address_shape(std::string_view value) {
  const std::size_t at = value.find('@');
  if (at == 0 || at == std::string_view::npos || value.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view domain = value.substr(at + 1);
  // Starting at 1 skips a leading dot. "x@.com" has no dot from there on and fails; in "x@b." the
  // dot is at 1, and 1 + 1 equals the size 2, so it fails too. An empty domain finds nothing.
  const std::size_t dot = domain.find('.', 1);
  if (dot == std::string_view::npos || dot + 1 == domain.size()) return false;
  return platform::code_point_length(value) <= platform::MAX_ADDRESS_LENGTH && !has_white_space(value);
}

ResultKind result_kind(std::string_view result) {
  const std::string_view trimmed = platform::trim_white_space(result);
  if (trimmed.empty()) return ResultKind::not_looked_up;
  // Before the error rule: "ErrorCode.Design@gmail.com" is someone's address.
  if (has_address_shape(trimmed)) return ResultKind::address;
  if (begins_with_error(trimmed)) return ResultKind::error;
  if (trimmed == NEED_LOG_IN) return ResultKind::need_log_in;
  if (trimmed == NO_EMAIL_FOUND) return ResultKind::no_address;
  // Unrecognised text, such as a handwritten "n/a", counts as a result, in agreement with
  // is_final_result, which leaves its row alone.
  return ResultKind::address;
}

std::string result_text(ResultKind kind, std::string_view address) {
  switch (kind) {
    case ResultKind::not_looked_up: return {};
    case ResultKind::error: return std::string(ERROR_FETCHING);
    case ResultKind::need_log_in: return std::string(NEED_LOG_IN);
    case ResultKind::no_address: return std::string(NO_EMAIL_FOUND);
    case ResultKind::address: return std::string(address);
  }
  return {};
}

bool is_final_result(std::string_view result) {
  const std::string_view trimmed = platform::trim_white_space(result);
  return !trimmed.empty() && !begins_with_error(trimmed);
}

RowState row_state(const CreatorTable& table, const CreatorRows::Row& row) {
  if (!has_link(table, row)) return RowState::no_link;
  return is_final_result(row[table.email_index]) ? RowState::done : RowState::to_do;
}

ProgressGroup progress_group(const CreatorTable& table, const CreatorRows::Row& row) {
  return progress_group(table, row, result_kind(row[table.email_index]));
}

// `kind` must come from this same row: the result cell is not read here, so a mismatch would go
// unnoticed.
ProgressGroup progress_group(const CreatorTable& table, const CreatorRows::Row& row, ResultKind kind) {
  if (!has_link(table, row)) return ProgressGroup::without_link;
  switch (kind) {
    case ResultKind::not_looked_up:
    case ResultKind::error: return ProgressGroup::to_do;
    case ResultKind::need_log_in:
    case ResultKind::no_address:
    case ResultKind::address: return ProgressGroup::done;
  }
  return ProgressGroup::to_do;
}

// Each row adds to exactly one figure, so the three sum to the number of rows; an empty table
// gives zeros.
RowProgress count_row_progress(const CreatorTable& table) {
  RowProgress progress;
  for (const CreatorRows::Row row : table.rows) {
    switch (progress_group(table, row)) {
      case ProgressGroup::without_link: ++progress.without_link; break;
      case ProgressGroup::done: ++progress.done; break;
      case ProgressGroup::to_do: ++progress.to_do; break;
    }
  }
  return progress;
}

}  // namespace pellmoor::creator_list
