// Any bytes as a creator CSV: reading never fails but on the documented
// errors, and whatever loads is saved and loaded back unchanged.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "creator_list/creator_csv.h"
#include "creator_list/csv_reader.h"
#include "creator_list/csv_writer.h"
#include "discovery/discovery_settings.h"
#include "fuzz_check.h"
#include "platform/errors.h"
#include "platform/unicode.h"

namespace {

using namespace pellmoor;
using fuzz::check;
using Records = std::vector<std::vector<std::string>>;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// One folder for the whole run, removed when the fuzzer exits normally.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellmoor-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const WorkFolder& work_folder() {
  static const WorkFolder folder;
  return folder;
}

// Every record of the text, or no value for a field over the limit.
std::optional<Records> read_records(std::string_view text) {
  Records records;
  try {
    creator_list::CsvReader reader(text);
    while (auto record = reader.next_record()) records.push_back(std::move(*record));
  } catch (const platform::CsvSyntaxError&) {
    return std::nullopt;
  }
  return records;
}

// The writer's output reads back as the records it was given.
void check_records_round_trip(std::string_view text) {
  const std::optional<Records> records = read_records(text);
  if (!records || records->empty()) return;
  const Records rows(records->begin() + 1, records->end());
  const creator_list::CsvDocument document(records->front(), rows);
  const std::string& written = document.text();
  check(written.starts_with(UTF8_BOM), "a written CSV starts with a byte-order mark");
  check(read_records(std::string_view(written).substr(UTF8_BOM.size())) == records,
        "written records read back unchanged");
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(static_cast<bool>(out), "the input file can be written");
}

// Load, save, load: the second load is the first.
void check_table_round_trip(std::string_view bytes) {
  const std::filesystem::path input = work_folder().path() / "input.csv";
  const std::filesystem::path saved = work_folder().path() / "saved.csv";
  write_file(input, bytes);
  creator_list::CreatorTable table;
  try {
    table = creator_list::load_creator_csv(input, discovery::PROFILE_URL_PREFIX);
  } catch (const platform::DecodingError&) {
    return;
  } catch (const platform::CsvSyntaxError&) {
    return;
  } catch (const platform::ValidationError&) {
    return;
  }
  check(table.header.size() >= 2, "a loaded header has at least two names");
  check(table.link_index < table.header.size() && table.email_index < table.header.size() &&
            table.link_index != table.email_index,
        "the link and result columns are distinct header positions");
  for (const auto& row : table.rows)
    check(row.size() >= table.header.size(), "no row is shorter than the header");

  creator_list::save_creator_csv(saved, table.header, table.rows);
  check(creator_list::load_creator_csv(saved, discovery::PROFILE_URL_PREFIX) == table,
        "a saved table loads back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The reader takes only valid UTF-8; the loader checks that first.
  if (platform::is_valid_utf8(bytes)) check_records_round_trip(bytes);
  check_table_round_trip(bytes);
  return 0;
}
