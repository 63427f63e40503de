/*
 * Turns an exception into a readable record and appends it to a log in the user's data folder.
 * write_error_log runs the whole path: it finds the folder, has format_error_record build the
 * text, adapts the line endings, creates the folder and appends. Failures on that path come back
 * as text in place of the log's path, so the caller can show the result either way.
 */
#include "runs/error_log.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/unicode.h"

namespace pellmoor::runs {

std::filesystem::path get_user_data_dir(platform::OperatingSystem system) {
  using platform::environment_variable;
  const std::filesystem::path name(DATA_FOLDER_NAME);
  // The macOS and Windows cases return by themselves; just the other systems break out to the XDG
  // lookup below. With XDG_DATA_HOME unset and a home of /home/u, the folder lies in
  // /home/u/.local/share.
  switch (system) {
    case platform::OperatingSystem::macos:
      return platform::home_directory() / "Library" / "Application Support" / name;
    case platform::OperatingSystem::windows:
      // An empty value, as a broken profile leaves it, counts as unset.
      if (const auto app_data = environment_variable("APPDATA"); app_data && !app_data->empty()) {
        return platform::path_from_utf8(*app_data) / name;
      }
      return platform::home_directory() / name;
    case platform::OperatingSystem::other: break;
  }
  if (const auto data_home = environment_variable("XDG_DATA_HOME"); data_home && !data_home->empty()) {
    return std::filesystem::path(*data_home) / name;
  }
  return platform::home_directory() / ".local" / "share" / name;
}

std::string format_error_record(std::string_view context, const std::exception& error, std::time_t time) {
  const std::string kind = platform::error_kind(error);
  // The leading line break sets the record apart from the one before it in the log.
  std::string record = "\n--- " + platform::format_local_time(time, "%Y-%m-%d %H:%M:%S") + " ---\n";
  record += "Context: " + std::string(context) + "\n";
  // An error can quote a server or a file, whose escapes must not reach a terminal that shows the log.
  record += "Exception: " + kind + ": " +
            platform::strip_control_characters(platform::error_representation(error)) + "\n";
  // Just platform::Error carries a list of operations; for other exceptions the cast gives null
  // and the section is left out.
  if (const auto* ours = dynamic_cast<const platform::Error*>(&error); ours && !ours->operations().empty()) {
    record += "Operations, outermost first:\n";
    for (const std::string& operation : ours->operations()) record += "  " + operation + "\n";
  }
  // Stripping also removes line breaks, so a message of several lines stays on this one line.
  record += kind + ": " + platform::strip_control_characters(error.what()) + "\n";
  return record;
}

std::string write_error_log(std::string_view context, const std::exception& error) noexcept {
  try {
    const std::filesystem::path folder = get_user_data_dir();
    const std::filesystem::path log_path = folder / ERROR_LOG_NAME;
    std::string record = format_error_record(context, error, std::time(nullptr));
    // The record is built with "\n" alone, so on Windows each one is widened to CR LF here;
    // elsewhere the text is left as it is.
    if (const std::string_view ending = platform::text_line_ending(); ending != "\n") {
      std::string converted;
      for (const char c : record) {
        if (c == '\n') {
          converted += ending;
        } else {
          converted += c;
        }
      }
      record = std::move(converted);
    }
    // The folder must exist before the append, and on a first failure it may not.
    platform::create_directories(folder);
    platform::append_to_file(log_path, record);
    return platform::path_text(log_path);
  } catch (const std::exception& failure) {
    return "Could not write error log (" + platform::error_kind(failure) + ": " + failure.what() + ")";
  } catch (...) {
    return "Could not write error log (unknown error)";
  }
}

}  // namespace pellmoor::runs
