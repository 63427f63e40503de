/*
 * Turns a chosen path and two typed row fields into either a run that can start or one line saying
 * why it can't. check_start returns at the first check that fails, and an empty refusal tells the
 * caller that the request is complete. It takes the lock last, so no earlier refusal has one to
 * give back. The other functions parse the row fields, word the refusals and find the real file
 * and the lock folder.
 */
#include "runs/run_start.h"

#include <limits>
#include <system_error>

#include "creator_list/creator_csv.h"
#include "discovery/discovery_settings.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "runs/error_log.h"

namespace pellmoor::runs {

std::optional<std::int64_t> parse_row_number(std::string_view text) {
  text = platform::trim_white_space(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone "+" or "-" ends here; without this test it would be read as 0.
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max();
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (!platform::is_ascii_digit(c)) return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, so the product can't overflow: 9223372036854775808 stays at LIMIT
    // on its last digit, and any further digits leave it there.
    magnitude = magnitude > (LIMIT - digit) / 10 ? LIMIT : magnitude * 10 + digit;
  }
  return negative ? -magnitude : magnitude;
}

std::string capitalized(std::string_view words) {
  std::string text(words);
  // Only a to z change, whatever the locale: "press Start" becomes "Press Start".
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text;
}

std::string read_only_refusal(const RunAgainWords& words) {
  return "[!] The CSV is read-only. Allow writing to it, or save a copy, and " + std::string(words.again) +
         ".";
}

std::string folder_refusal(const RunAgainWords& words) {
  return "[!] The folder of the CSV does not allow new files, and every save needs one. Move the CSV to a "
         "folder you can write to (for example Documents) and " +
         std::string(words.again) + ".";
}

std::filesystem::path file_to_replace(const std::filesystem::path& csv_path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(csv_path, error);
  return error ? csv_path : resolved;
}

std::filesystem::path run_lock_folder() {
  return get_user_data_dir() / "locks";
}

StartCheck check_start(const std::optional<std::filesystem::path>& csv_path, std::string_view start_row_text,
                       std::string_view end_row_text, const std::filesystem::path& lock_folder,
                       const RunAgainWords& words) {
  std::error_code ignored;
  // With the error code passed, a path that can't be examined counts as no valid file instead of
  // throwing.
  if (!csv_path || !std::filesystem::is_regular_file(*csv_path, ignored)) {
    return {std::string(NO_VALID_FILE_REFUSAL), {}};
  }
  std::size_t row_count = 0;
  try {
    row_count = creator_list::count_creator_rows(*csv_path, discovery::PROFILE_URL_PREFIX);
  } catch (const platform::Error& error) {
    // The load's I/O, decoding, CSV syntax and validation errors.
    return {std::string(UNREADABLE_FILE_REFUSAL) + error.what(), {}};
  }

  RunRequest request{*csv_path, FIRST_CREATOR_ROW, std::nullopt, {}, words};
  const std::string_view start_text = platform::trim_white_space(start_row_text);
  const auto start = parse_row_number(start_text.empty() ? "2" : start_text);
  if (!start) return {std::string(START_ROW_REFUSAL), {}};
  // Raised before the end row is compared: start "0" with end "1" becomes 2 with 1 and is refused.
  request.start_row = std::max(*start, FIRST_CREATOR_ROW);

  // A blank field leaves end_row empty. An end beyond the data passes here, and walk_rows cuts it
  // to the last creator row.
  if (!platform::trim_white_space(end_row_text).empty()) {
    const auto end = parse_row_number(end_row_text);
    if (!end) return {std::string(END_ROW_REFUSAL), {}};
    if (*end < request.start_row) return {std::string(END_BEFORE_START_REFUSAL), {}};
    request.end_row = end;
  }
  // Tested after the row fields, so a mistyped number is reported first even when the CSV has no
  // creator rows.
  if (row_count == 0) return {std::string(NO_ROWS_REFUSAL), {}};
  if (platform::is_read_only(*csv_path)) return {read_only_refusal(words), {}};
  // Before any lookup: otherwise the first save fails only after the first row's lookup.
  if (!platform::allows_new_files(file_to_replace(*csv_path).parent_path()))
    return {folder_refusal(words), {}};
  try {
    std::optional<creator_list::RunLock> lock = creator_list::RunLock::try_acquire(*csv_path, lock_folder);
    if (!lock) return {std::string(RUN_LOCKED_REFUSAL), {}};
    // Moved into the request so that the lock outlives this block; process_csv releases it just
    // before RunFinished.
    request.lock = std::move(*lock);
  } catch (const platform::Error& error) {
    return {std::string(UNLOCKABLE_FILE_REFUSAL) + error.what(), {}};
  }
  return {std::string(), std::move(request)};
}

}  // namespace pellmoor::runs
