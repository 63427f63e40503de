#include "creator_list/progress.h"

#include "platform/unicode.h"

namespace pellmoor::creator_list {

bool is_final_result(std::string_view result) {
  const std::string_view trimmed = platform::trim_white_space(result);
  return !trimmed.empty() && !trimmed.starts_with("Error");
}

RowState row_state(const CreatorTable& table, const std::vector<std::string>& row) {
  if (platform::trim_white_space(row[table.link_index]).empty()) return RowState::no_link;
  return is_final_result(row[table.email_index]) ? RowState::done : RowState::to_do;
}

RowProgress count_row_progress(const CreatorTable& table) {
  RowProgress progress;
  for (const auto& row : table.rows) {
    switch (row_state(table, row)) {
      case RowState::no_link: ++progress.without_link; break;
      case RowState::done: ++progress.done; break;
      case RowState::to_do: ++progress.to_do; break;
    }
  }
  return progress;
}

}  // namespace pellmoor::creator_list
