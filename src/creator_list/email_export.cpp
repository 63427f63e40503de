/*
 * Reduces a creator table to one row for each distinct e-mail address and saves the result as
 * another CSV. Both export_emails functions first refuse a target that is the creator CSV, then
 * build the records and save them. The addresses come from distinct_emails with the index of the
 * row that first held them, and email_export_table uses that index to fetch the link and source.
 * The count returned leaves out the header.
 */
#include "creator_list/email_export.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "creator_list/progress.h"
#include "platform/errors.h"
#include "platform/unicode.h"

namespace pellmoor::creator_list {
namespace {

// Same file, not same name: a link or another spelling of the path would have
// the export replace the user's list.
void refuse_export_onto(const std::filesystem::path& csv_path, const std::filesystem::path& export_path) {
  // With an error code the comparison does not throw. It gives false when the export file does not
  // exist yet, which is the usual first export, and the save goes ahead.
  std::error_code unknown;
  if (std::filesystem::equivalent(csv_path, export_path, unknown)) {
    throw platform::ValidationError(std::string(EXPORT_ONTO_CREATOR_CSV_MESSAGE));
  }
}

std::size_t save_export(const CreatorTable& table, const std::filesystem::path& export_path) {
  const CsvRecords records = email_export_table(table);
  save_creator_csv(export_path, records.header, records.rows);
  return records.rows.size();
}

}  // namespace

std::optional<std::size_t> email_source_column(const CreatorTable& table) {
  if (table.email_source_index) return table.email_source_index;
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (header_key(table.header[i]) == header_key(EMAIL_SOURCE_HEADER)) return i;
  }
  return std::nullopt;
}

std::string username_from_link(std::string_view link) {
  link = platform::trim_white_space(link);
  // Cut first, so that slashes or "://" in a query are not taken for parts of the path:
  // a/@b/c?x=/d gives b.
  link = link.substr(0, link.find_first_of("?#"));
  if (const std::size_t scheme = link.find("://"); scheme != std::string_view::npos) {
    // The host is no path segment.
    link.remove_prefix(scheme + 3);
    const std::size_t path = link.find('/');
    // A scheme and host without a slash leave nothing, so the name comes out empty. Without a
    // scheme the host is not recognised and counts as a segment.
    link.remove_prefix(path == std::string_view::npos ? link.size() : path);
  }
  std::string_view last;
  while (!link.empty()) {
    const std::size_t end = std::min(link.find('/'), link.size());
    const std::string_view segment = link.substr(0, end);
    link.remove_prefix(std::min(end + 1, link.size()));
    // The first segment with "@" wins at once, whatever follows it. Otherwise the last one that is
    // not empty stays, so a/b// gives b.
    if (segment.starts_with('@')) return std::string(segment.substr(1));
    if (!segment.empty()) last = segment;
  }
  return std::string(last);
}

std::vector<FoundEmail> distinct_emails(const CreatorTable& table, std::span<const std::size_t> rows) {
  std::vector<FoundEmail> found;
  std::unordered_set<std::string> seen;
  for (const std::size_t row : rows) {
    const std::string_view result = table.rows.at(row)[table.email_index];
    if (result_kind(result) != ResultKind::address) continue;
    const std::string_view address = platform::trim_white_space(result);
    // The folded form is only the key for comparing; the list keeps the spelling and row met
    // first. insert() reports true just for a key not yet in the set.
    if (seen.insert(platform::case_fold(address)).second) found.push_back({std::string(address), row});
  }
  return found;
}

std::vector<FoundEmail> distinct_emails(const CreatorTable& table) {
  std::vector<std::size_t> rows(table.rows.size());
  // Ascending indices, so the topmost row that holds an address is the one recorded for it.
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  return distinct_emails(table, rows);
}

CsvRecords email_export_table(const CreatorTable& table) {
  const std::optional<std::size_t> source = email_source_column(table);
  CsvRecords records;
  records.header = {std::string(EXPORT_USERNAME_HEADER), std::string(EXPORT_EMAIL_HEADER),
                    std::string(EXPORT_LINK_HEADER)};
  // The header and the cells below depend on the same `source`, which keeps every row as wide as
  // the header.
  if (source) records.header.emplace_back(EMAIL_SOURCE_HEADER);
  for (FoundEmail& email : distinct_emails(table)) {
    const CreatorRows::Row row = table.rows[email.row];
    // A view into the table's cells, copied into strings below, so the records do not depend on
    // the table afterwards.
    const std::string_view link = platform::trim_white_space(row[table.link_index]);
    std::vector<std::string> cells{username_from_link(link), std::move(email.address), std::string(link)};
    if (source) cells.emplace_back(platform::trim_white_space(row[*source]));
    records.rows.push_back(cells);
  }
  return records;
}

std::size_t export_emails(const CreatorTable& table, const std::filesystem::path& csv_path,
                          const std::filesystem::path& export_path) {
  return platform::within_operation("export_emails", [&] {
    refuse_export_onto(csv_path, export_path);
    return save_export(table, export_path);
  });
}

std::size_t export_emails(const std::filesystem::path& csv_path, const std::filesystem::path& export_path,
                          std::string_view profile_url_prefix) {
  return platform::within_operation("export_emails", [&] {
    // Comes before the load, so a refused export does not read the list at all.
    refuse_export_onto(csv_path, export_path);
    return save_export(load_creator_csv(csv_path, profile_url_prefix), export_path);
  });
}

}  // namespace pellmoor::creator_list
