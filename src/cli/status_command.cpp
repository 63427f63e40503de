// pellmoor-cli status: what a run would find in a creator CSV.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "creator_list/creator_csv.h"
#include "creator_list/progress.h"
#include "creator_list/spreadsheet_files.h"
#include "discovery/discovery_settings.h"
#include "platform/files.h"
#include "platform/number_format.h"
#include "platform/unicode.h"

namespace pellmoor::cli {
namespace {

// Takes a zero-based `index` and shows it counted from one. A position at or past `file_width` was
// appended by the load: with three names in the file, index 3 prints as column 4, added by the
// load.
std::string column_line(const creator_list::CreatorTable& table, std::size_t index, std::size_t file_width) {
  // Header names are the file's text, shown on a terminal.
  std::string line = "column " + std::to_string(index + 1) + ", \"" +
                     platform::strip_control_characters(table.header[index]) + "\"";
  return line + (index < file_width ? " (in the file)" : " (added by the load, written by the first save)");
}

void print_summary(const std::string& path, const creator_list::CreatorTable& table, std::size_t file_width) {
  // Counted over the whole table in one pass, before anything is printed.
  const creator_list::RowProgress progress = creator_list::count_row_progress(table);
  std::cout << path << '\n'
            << "  creator rows:   " << platform::group_thousands(table.rows.size()) << '\n'
            << "  links:          " << column_line(table, table.link_index, file_width) << '\n'
            << "  results:        " << column_line(table, table.email_index, file_width) << '\n'
            << "  done:           " << platform::group_thousands(progress.done) << '\n'
            << "  to do:          " << platform::group_thousands(progress.to_do) << '\n'
            << "  without a link: " << platform::group_thousands(progress.without_link) << '\n';
}

void print_json(const creator_list::CreatorTable& table) {
  // The ordered type keeps the keys in the order they are set here; plain nlohmann::json would
  // sort them.
  nlohmann::ordered_json json;
  json["header"] = table.header;
  // Copies each cell into a string of its own, so this output needs much more memory than the
  // summary.
  json["rows"] = table.rows.to_strings();
  json["link_index"] = table.link_index;
  json["email_index"] = table.email_index;
  // Escaped to ASCII, so that no control character of the file reaches a terminal.
  std::cout << json.dump(-1, ' ', true) << '\n';
}

}  // namespace

// Takes one path, with --json before or after it, and only reads the file: the table with its
// added columns is printed and then dropped.
int run_status_command(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  bool as_json = false;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      as_json = true;
    } else if (arg.starts_with("--")) {
      // Emptying the list makes the count check below fail, so `list.csv --other` is a usage error
      // although a path was given.
      paths.clear();
      break;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 1) {
    throw UsageError();
  }

  const std::filesystem::path path = platform::path_from_utf8(paths.front());
  std::size_t file_width = 0;
  const creator_list::CreatorTable table = creator_list::with_load_hint(path, [&] {
    creator_list::CsvRecords records = creator_list::read_creator_records(path);
    // Must be taken before the records are moved away: to_creator_table appends the missing
    // columns to this same header, and column_line could then no longer tell them apart.
    file_width = records.header.size();
    return creator_list::to_creator_table(std::move(records), discovery::PROFILE_URL_PREFIX);
  });
  if (as_json) {
    print_json(table);
  } else {
    print_summary(paths.front(), table, file_width);
  }
  return 0;
}

}  // namespace pellmoor::cli
