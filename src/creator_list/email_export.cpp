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

std::size_t save_export(const CreatorTable& table, const std::filesystem::path& export_path,
                        const EmailFilter& filter) {
  const CsvRecords records = email_export_table(table, filter);
  save_creator_csv(export_path, records.header, records.rows);
  return records.rows.size();
}

// A column the load was asked for, else the first under `name`'s header key:
// a list that a run once gave the column keeps it on every load.
std::optional<std::size_t> column_of(const CreatorTable& table, const std::optional<std::size_t>& loaded,
                                     std::string_view name) {
  if (loaded) return loaded;
  const std::string key = header_key(name);
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (header_key(table.header[i]) == key) return i;
  }
  return std::nullopt;
}

std::string address_key(std::string_view result) {
  return platform::case_fold(platform::trim_white_space(result));
}

// The addresses, by address_key, that a row among `rows` says would bounce.
// One such row is enough: the verdict is on the domain, which every row of
// the address shares, and a row without one may simply not have been checked.
std::unordered_set<std::string> undeliverable_addresses(const CreatorTable& table,
                                                        std::span<const std::size_t> rows) {
  std::unordered_set<std::string> keys;
  const std::optional<std::size_t> column = email_domain_column(table);
  if (!column) return keys;
  for (const std::size_t row : rows) {
    const CreatorRows::Row cells = table.rows.at(row);
    if (result_kind(cells[table.email_index]) != ResultKind::address) continue;
    const std::optional<EmailDomainCell> cell = read_email_domain_cell(cells[*column]);
    if (cell && is_undeliverable(cell->state)) keys.insert(address_key(cells[table.email_index]));
  }
  return keys;
}

}  // namespace

std::optional<std::size_t> email_source_column(const CreatorTable& table) {
  return column_of(table, table.email_source_index, EMAIL_SOURCE_HEADER);
}

std::optional<std::size_t> email_domain_column(const CreatorTable& table) {
  return column_of(table, table.email_domain_index, EMAIL_DOMAIN_HEADER);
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

std::vector<FoundEmail> distinct_emails(const CreatorTable& table, std::span<const std::size_t> rows,
                                        const EmailFilter& filter) {
  std::vector<FoundEmail> found;
  // Those left out count as met already.
  std::unordered_set<std::string> seen =
      filter.only_deliverable ? undeliverable_addresses(table, rows) : std::unordered_set<std::string>();
  for (const std::size_t row : rows) {
    const std::string_view result = table.rows.at(row)[table.email_index];
    if (result_kind(result) != ResultKind::address) continue;
    if (seen.insert(address_key(result)).second) {
      found.push_back({std::string(platform::trim_white_space(result)), row});
    }
  }
  return found;
}

std::vector<FoundEmail> distinct_emails(const CreatorTable& table, const EmailFilter& filter) {
  std::vector<std::size_t> rows(table.rows.size());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  return distinct_emails(table, rows, filter);
}

CsvRecords email_export_table(const CreatorTable& table, const EmailFilter& filter) {
  const std::optional<std::size_t> source = email_source_column(table);
  CsvRecords records;
  records.header = {std::string(EXPORT_USERNAME_HEADER), std::string(EXPORT_EMAIL_HEADER),
                    std::string(EXPORT_LINK_HEADER)};
  if (source) records.header.emplace_back(EMAIL_SOURCE_HEADER);
  for (FoundEmail& email : distinct_emails(table, filter)) {
    const CreatorRows::Row row = table.rows[email.row];
    const std::string_view link = platform::trim_white_space(row[table.link_index]);
    std::vector<std::string> cells{username_from_link(link), std::move(email.address), std::string(link)};
    if (source) cells.emplace_back(platform::trim_white_space(row[*source]));
    records.rows.push_back(cells);
  }
  return records;
}

std::size_t export_emails(const CreatorTable& table, const std::filesystem::path& csv_path,
                          const std::filesystem::path& export_path, const EmailFilter& filter) {
  return platform::within_operation("export_emails", [&] {
    refuse_export_onto(csv_path, export_path);
    return save_export(table, export_path, filter);
  });
}

std::size_t export_emails(const std::filesystem::path& csv_path, const std::filesystem::path& export_path,
                          std::string_view profile_url_prefix, const EmailFilter& filter) {
  return platform::within_operation("export_emails", [&] {
    refuse_export_onto(csv_path, export_path);
    return save_export(load_creator_csv(csv_path, profile_url_prefix), export_path, filter);
  });
}

}  // namespace pellmoor::creator_list
