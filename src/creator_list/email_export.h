#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "creator_list/creator_csv.h"
#include "creator_list/email_domain_cell.h"

namespace pellmoor::creator_list {

// The columns of an e-mail export; EMAIL_SOURCE_HEADER follows them only for a
// creator table that has that column (its header key is "emailsource").
inline constexpr std::string_view EXPORT_USERNAME_HEADER = "Username";
inline constexpr std::string_view EXPORT_EMAIL_HEADER = "Email";
inline constexpr std::string_view EXPORT_LINK_HEADER = "Profile Link";

inline constexpr std::string_view EXPORT_ONTO_CREATOR_CSV_MESSAGE =
    "The export must go to another file, not to the creator CSV itself.";

// The "Email Source" column: the one the load found or added, else the first
// whose header key is "emailsource" (a list saved by a run that followed links
// in bio has it even when loaded without asking for it); no value when none.
std::optional<std::size_t> email_source_column(const CreatorTable& table);

// The "Email Domain" column, found the same way (header key "emaildomain").
std::optional<std::size_t> email_domain_column(const CreatorTable& table);

// Which found addresses an export or a copy takes. By default every one.
struct EmailFilter {
  // Pass over an address when the "Email Domain" cell of one of its rows says
  // that mail to it would bounce (is_undeliverable); without one it is kept.
  bool only_deliverable = false;
};

// The creator's handle in a profile link: the path segment that begins with
// "@", without the "@"; for a link without one, its last path segment. A
// query, a fragment and slashes at the end are left out; a link without any
// path gives an empty name.
std::string username_from_link(std::string_view link);

// An address as it stands in the result column, white space around it
// removed, and the first row (an index into CreatorTable::rows) that holds it.
struct FoundEmail {
  std::string address;
  std::size_t row = 0;

  bool operator==(const FoundEmail&) const = default;
};

// The distinct addresses among `rows` (indices into table.rows), in the order
// they are first met there; addresses that differ only in letter case are one.
// Rows whose result is not an address are passed over, as are the addresses
// that `filter` leaves out, judged by the rows given.
std::vector<FoundEmail> distinct_emails(const CreatorTable& table, std::span<const std::size_t> rows,
                                        const EmailFilter& filter = {});
// The same over every row of the table.
std::vector<FoundEmail> distinct_emails(const CreatorTable& table, const EmailFilter& filter = {});

// The export of every row that `filter` takes: Username, Email, Profile Link
// and, when the table has it, Email Source; one row for each distinct address.
CsvRecords email_export_table(const CreatorTable& table, const EmailFilter& filter = {});

// Saves the export of `table`, as loaded from the creator CSV at `csv_path`,
// to `export_path` the way the creator CSV itself is saved; returns the
// number of addresses written. Throws platform::ValidationError
// (EXPORT_ONTO_CREATOR_CSV_MESSAGE) when `export_path` is the creator CSV
// under any spelling or link, and the errors of save_creator_csv.
std::size_t export_emails(const CreatorTable& table, const std::filesystem::path& csv_path,
                          const std::filesystem::path& export_path, const EmailFilter& filter = {});

// The same for the creator CSV as it is now: loaded with links built from
// `profile_url_prefix`, as load_creator_csv builds them, and with its errors.
std::size_t export_emails(const std::filesystem::path& csv_path, const std::filesystem::path& export_path,
                          std::string_view profile_url_prefix, const EmailFilter& filter = {});

}  // namespace pellmoor::creator_list
