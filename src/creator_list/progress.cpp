#include "creator_list/progress.h"

#include "platform/lookup_result.h"
#include "platform/unicode.h"

namespace pellmoor::creator_list {

ResultKind result_kind(std::string_view result) {
  const std::string_view trimmed = platform::trim_white_space(result);
  if (trimmed.empty()) return ResultKind::not_looked_up;
  if (trimmed.starts_with("Error")) return ResultKind::error;
  if (trimmed == platform::NEED_LOG_IN) return ResultKind::need_log_in;
  if (trimmed == platform::NO_EMAIL_FOUND) return ResultKind::no_address;
  return ResultKind::address;
}

bool is_final_result(std::string_view result) {
  const ResultKind kind = result_kind(result);
  return kind != ResultKind::not_looked_up && kind != ResultKind::error;
}

RowState row_state(const CreatorTable& table, const CreatorRows::Row& row) {
  if (platform::trim_white_space(row[table.link_index]).empty()) return RowState::no_link;
  return is_final_result(row[table.email_index]) ? RowState::done : RowState::to_do;
}

RowProgress count_row_progress(const CreatorTable& table) {
  RowProgress progress;
  for (const CreatorRows::Row row : table.rows) {
    switch (row_state(table, row)) {
      case RowState::no_link: ++progress.without_link; break;
      case RowState::done: ++progress.done; break;
      case RowState::to_do: ++progress.to_do; break;
    }
  }
  return progress;
}

}  // namespace pellmoor::creator_list
