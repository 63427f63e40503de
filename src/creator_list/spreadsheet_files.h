#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/errors.h"

namespace pellmoor::creator_list {

// What users are told when the file they chose is one that a spreadsheet
// program made instead of a creator CSV.
inline constexpr std::string_view SPREADSHEET_FILE_HINT =
    "This is a spreadsheet file, not a CSV: export it as CSV first.";
inline constexpr std::string_view NOT_UTF8_HINT = "Save it as \"CSV UTF-8\" and try again.";
inline constexpr std::string_view SEMICOLONS_HINT =
    "It looks separated by semicolons: save it as \"CSV (Comma delimited)\" and try again.";

// Appends to the message of a failed load of `path` the one hint that fits
// best: a spreadsheet file (.xlsx, .xls or .numbers by name, or a zip or OLE2
// file by its first bytes), else text that is not UTF-8, else a header line
// with semicolons and no comma. Reads at most the file's first line.
void add_load_hint(platform::Error& error, const std::filesystem::path& path) noexcept;

// Runs `load`, a reading of the file at `path`; an error escaping it carries its hint.
template <typename Load>
decltype(auto) with_load_hint(const std::filesystem::path& path, Load&& load) {
  try {
    return std::forward<Load>(load)();
  } catch (platform::Error& error) {
    add_load_hint(error, path);
    throw;
  }
}

// The lock file that a spreadsheet keeps beside a file it has open
// (".~lock.NAME#"), when there is one. Windows keeps such files out by
// sharing rules instead, so there is never one there.
std::optional<std::filesystem::path> spreadsheet_lock_file(const std::filesystem::path& csv_path);

}  // namespace pellmoor::creator_list
