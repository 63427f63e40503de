#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace pellmoor::runs {

inline constexpr std::string_view DATA_FOLDER_NAME = "Harlowgate";
inline constexpr std::string_view ERROR_LOG_NAME = "error.log";

// The per-user data folder, by the conventions of each system; computed only,
// nothing is created.
std::filesystem::path get_user_data_dir(
    platform::OperatingSystem system = platform::current_operating_system());

// The whole record for one failure: an empty line, the local time, the
// context, the kind and representation, the operations the error passed
// through and a last line with kind and message, those two without control
// characters. Lines end with "\n".
std::string format_error_record(std::string_view context, const std::exception& error, std::time_t time);

// Appends the record to error.log in the data folder, creating the folder.
// Returns the log's path, or "Could not write error log ({kind}: {detail})";
// it never throws.
std::string write_error_log(std::string_view context, const std::exception& error) noexcept;

}  // namespace pellmoor::runs
