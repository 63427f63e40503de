#include "runs/domain_list_check.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "creator_list/creator_csv.h"
#include "creator_list/email_export.h"
#include "creator_list/progress.h"
#include "creator_list/spreadsheet_files.h"
#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/number_format.h"
#include "platform/unicode.h"
#include "runs/scrape_worker.h"
#include "runs/stored_result.h"

namespace pellmoor::runs {
namespace {

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return platform::group_thousands(count) + " " + std::string(count == 1 ? one : many);
}

// The list as it is on disk now, and the version that was read.
struct LoadedList {
  creator_list::CreatorTable table;
  platform::FileVersion version;
};

LoadedList load_list(const std::filesystem::path& path) {
  LoadedList list;
  list.table = creator_list::load_creator_csv(path, discovery::PROFILE_URL_PREFIX,
                                              {.email_domain_column = true}, &list.version);
  return list;
}

// Fills in every row's "Email Domain" cell from `checker`, which knows the
// domains asked about already, and counts the distinct addresses.
DomainListOutcome write_cells(creator_list::CreatorTable& table, discovery::MailDomainChecker& checker) {
  DomainListOutcome outcome;
  std::unordered_set<std::string> addresses;
  std::unordered_set<std::string> domains;
  const std::size_t column = *table.email_domain_index;
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    // A copy: setting a cell may move the others.
    const std::string result(platform::trim_white_space(table.rows[row][table.email_index]));
    if (creator_list::result_kind(result) != creator_list::ResultKind::address) {
      table.rows.set(row, column, {});
      continue;
    }
    const discovery::DomainCheck check = checker.check(result);
    table.rows.set(row, column, stored_email_domain(check));
    if (!addresses.insert(platform::case_fold(result)).second) continue;
    domains.insert(discovery::address_domain(result));
    switch (check.verdict) {
      case discovery::DomainVerdict::receives_mail: ++outcome.receives_mail; break;
      case discovery::DomainVerdict::not_checked: ++outcome.not_checked; break;
      case discovery::DomainVerdict::refuses_mail:
      case discovery::DomainVerdict::no_such_domain:
      case discovery::DomainVerdict::no_mail_server: ++outcome.undeliverable; break;
    }
    outcome.hints += check.hint.empty() ? 0U : 1U;
  }
  outcome.addresses = addresses.size();
  outcome.domains = domains.size();
  return outcome;
}

std::size_t domain_count(const std::vector<std::string>& addresses) {
  std::unordered_set<std::string> domains;
  for (const std::string& address : addresses) domains.insert(discovery::address_domain(address));
  return domains.size();
}

DomainListOutcome check_and_save(const RunRequest& request, const discovery::DomainCheckSettings& settings,
                                 const std::function<bool()>& stopped,
                                 const std::function<void(std::string)>& line) {
  const std::filesystem::path path = file_to_replace(request.csv_path);
  LoadedList list = load_list(path);
  if (const std::optional<std::filesystem::path> lock = creator_list::spreadsheet_lock_file(path)) {
    line(open_in_spreadsheet_line(*lock));
  }
  std::vector<std::string> addresses;
  for (creator_list::FoundEmail& found : creator_list::distinct_emails(list.table)) {
    addresses.push_back(std::move(found.address));
  }
  if (addresses.empty()) {
    line("[*] The CSV holds no e-mail address to check.");
    return {.ending = DomainListEnding::no_addresses};
  }
  line("[*] Checking the mail domains of " + counted(addresses.size(), "address", "addresses") + " (" +
       counted(domain_count(addresses), "domain", "domains") + ")...");
  discovery::MailDomainChecker checker(settings);
  checker.check_all(addresses, stopped);
  if (stopped && stopped()) {
    line("[*] Domain check stopped; the CSV was left as it was.");
    return {.ending = DomainListEnding::stopped};
  }
  for (int attempt = 1;; ++attempt) {
    DomainListOutcome outcome = write_cells(list.table, checker);
    try {
      creator_list::save_creator_csv(path, creator_list::CsvDocument(list.table.header, list.table.rows),
                                     list.version);
      return outcome;
    } catch (const platform::FileChangedError&) {
      if (attempt == DOMAIN_LIST_SAVE_ATTEMPTS) {
        line(
            "[!] The CSV kept changing during the domain check. Stopped without saving, so those changes "
            "are kept. " +
            capitalized(request.run_again.again) + ".");
        return {.ending = DomainListEnding::not_saved};
      }
    } catch (const platform::FileInUseError&) {
      line(file_in_use_line(request.run_again));
      return {.ending = DomainListEnding::not_saved};
    }
    // The verdicts go into the file as the other program left it, which the
    // save then keeps; its new addresses are asked about, the others are not asked again.
    line(
        "[*] The CSV was changed by another program during the domain check; writing the verdicts into "
        "the changed file.");
    list = load_list(path);
  }
}

}  // namespace

std::string describe_domain_list_outcome(const DomainListOutcome& outcome) {
  return "Checked " + counted(outcome.addresses, "address", "addresses") + " at " +
         counted(outcome.domains, "domain", "domains") + ": " +
         platform::group_thousands(outcome.receives_mail) +
         (outcome.receives_mail == 1 ? " receives" : " receive") + " mail, " +
         platform::group_thousands(outcome.undeliverable) + " undeliverable, " +
         platform::group_thousands(outcome.not_checked) + " not checked; " +
         counted(outcome.hints, "typo hint", "typo hints") + ".";
}

DomainListOutcome check_list_domains(RunRequest request, const discovery::DomainCheckSettings& settings,
                                     const std::function<bool()>& stopped,
                                     const std::function<void(std::string)>& line) {
  // `request` holds the lock to the end of the check, on every path, as a run holds its own.
  return platform::within_operation("check_list_domains",
                                    [&] { return check_and_save(request, settings, stopped, line); });
}

}  // namespace pellmoor::runs
