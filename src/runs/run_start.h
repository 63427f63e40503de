#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "creator_list/run_lock.h"

namespace pellmoor::runs {

// How a front end's messages tell the user to run again: the window has its
// Start button, the command line only the command to repeat.
struct RunAgainWords {
  std::string_view resume;  // goes on with "to ...": "press Start to continue"
  std::string_view again;   // ends a sentence: "and press Start again."
};
inline constexpr RunAgainWords WINDOW_WORDS{"press Start", "press Start again"};
inline constexpr RunAgainWords COMMAND_LINE_WORDS{"run the command again", "run the command again"};

// The refusals of Start, in the order they are checked.
inline constexpr std::string_view NO_VALID_FILE_REFUSAL = "[!] Choose a valid CSV file first.";
inline constexpr std::string_view UNREADABLE_FILE_REFUSAL = "[!] Could not read the selected CSV: ";
inline constexpr std::string_view START_ROW_REFUSAL = "[!] Start Row must be a number (e.g. 2).";
inline constexpr std::string_view END_ROW_REFUSAL = "[!] End Row must be a number or left blank for all.";
inline constexpr std::string_view END_BEFORE_START_REFUSAL =
    "[!] End Row must be greater than or equal to Start Row.";
inline constexpr std::string_view NO_ROWS_REFUSAL = "[!] The selected CSV has no creator rows.";
using creator_list::RUN_LOCKED_REFUSAL;
inline constexpr std::string_view UNLOCKABLE_FILE_REFUSAL =
    "[!] Could not lock the selected CSV for this run: ";

// The words with their first letter in upper case, to begin a sentence.
std::string capitalized(std::string_view words);

// Refusals in a front end's words. The folder may let a save replace a
// read-only file all the same; the user's choice is kept.
std::string read_only_refusal(const RunAgainWords& words);
// Every save creates its new file in the folder of the CSV.
std::string folder_refusal(const RunAgainWords& words);

// CSV row numbers count the header as row 1, so creator rows start at 2.
inline constexpr std::int64_t FIRST_CREATOR_ROW = 2;

// What a run works on: the file and the CSV rows from start_row to end_row
// (no end row: to the last creator row). The run that is given the request
// owns its lock on the file and lets it go as it ends.
struct RunRequest {
  std::filesystem::path csv_path;
  std::int64_t start_row = FIRST_CREATOR_ROW;
  std::optional<std::int64_t> end_row;
  creator_list::RunLock lock{};
  // How the run's lines tell the user to run again.
  RunAgainWords run_again = WINDOW_WORDS;
};

// The file a run reads and replaces: where the path's symbolic links lead, so
// that a save replaces that file and not the link. A path that cannot be
// resolved is kept as given, for the load to report.
std::filesystem::path file_to_replace(const std::filesystem::path& csv_path);

// Where runs keep their lock files: "locks" in the per-user data folder.
std::filesystem::path run_lock_folder();

// A row field as typed: an optional sign and ASCII digits, white space around
// them ignored. Numbers beyond the integer range saturate at its ends, which
// keeps every comparison with real row numbers right.
std::optional<std::int64_t> parse_row_number(std::string_view text);

// Start's checks, in order; the last one takes the file's run lock in
// `lock_folder`. `refusal` holds the log line of the first one that fails, in
// the front end's `words`; otherwise `request` is the run to start, holding
// the lock and the words.
struct StartCheck {
  std::string refusal;
  RunRequest request;
};
StartCheck check_start(const std::optional<std::filesystem::path>& csv_path, std::string_view start_row_text,
                       std::string_view end_row_text, const std::filesystem::path& lock_folder,
                       const RunAgainWords& words = WINDOW_WORDS);

}  // namespace pellmoor::runs
