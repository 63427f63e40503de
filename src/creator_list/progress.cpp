#include "creator_list/progress.h"

#include "platform/unicode.h"

namespace pellmoor::creator_list {

bool is_final_result(std::string_view result) {
  const std::string_view trimmed = platform::trim_white_space(result);
  return !trimmed.empty() && !trimmed.starts_with("Error");
}

RowProgress count_row_progress(const CreatorTable& table) {
  RowProgress progress;
  for (const auto& row : table.rows) {
    if (platform::trim_white_space(row[table.link_index]).empty()) {
      ++progress.without_link;
    } else if (is_final_result(row[table.email_index])) {
      ++progress.done;
    } else {
      ++progress.to_do;
    }
  }
  return progress;
}

}  // namespace pellmoor::creator_list
