/*
 * Runs the domain check over small CSV files in a temporary folder, with a table of canned
 * verdicts in place of real DNS lookups. The fixture's lookup records each domain asked about and
 * can run a hook in the middle of the check, which is how the tests let another program rewrite
 * the file at that moment. Each check takes the run lock, hands it over with the request and
 * collects the printed lines; the tests then compare the outcome, those lines, the domains asked
 * about and the exact bytes of the file.
 */
#include "runs/domain_list_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "creator_list/run_lock.h"
#include "discovery/discovery_settings.h"
#include "platform/files.h"
#include "runs/scrape_worker.h"
#include "support/scoped_environment.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"

namespace pellmoor::runs {
namespace {

using discovery::DomainVerdict;
using pellmoor::test_support::file_bytes;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Must stay above EARLIER_RUN, whose initialiser reads it: globals in one source file are
// initialised in the order they are written.
const std::string PREFIX(discovery::PROFILE_URL_PREFIX);

// A list as an earlier run left it, before runs checked domains.
const std::string EARLIER_RUN =
    "\xEF\xBB\xBFUsername,Profile_URL,Email Scraping\r\n"
    "ann," +
    PREFIX +
    "ann,ann@gmial.com\r\n"
    "bo," +
    PREFIX +
    "bo,-\r\n"
    "cy," +
    PREFIX +
    "cy,cy@studio.io\r\n"
    "di," +
    PREFIX +
    "di,CY@Studio.io\r\n"
    "ed," +
    PREFIX + "ed,ed@gone.test\r\n";

// Holds the list, the canned verdicts and the record of what the checker asked and printed. The
// record of domains is not cleared between checks, so a test that runs several can look for
// repeated questions over all of them.
class DomainListCheckTest : public ::testing::Test {
 protected:
  DomainListCheckTest() {
    // Both variables are set so that per-user data goes to the temporary folder, whichever of the
    // two the platform uses.
    environment_.set("XDG_DATA_HOME", (directory_.path() / "data").string());
    environment_.set("APPDATA", platform::path_text(directory_.path() / "data"));
    csv_ = directory_.write("creators.csv", EARLIER_RUN);
    // Called from the checker's own threads.
    settings_.lookup = [this](std::string_view domain) {
      // Held while the hook runs as well, so hooks never overlap and may read asked_ or change a
      // test's own variables without a lock of their own.
      const std::lock_guard lock(mutex_);
      asked_.emplace_back(domain);
      if (on_lookup_) on_lookup_();
      const auto answer = answers_.find(std::string(domain));
      // A domain without a canned verdict receives mail, so answers_ lists just the exceptions.
      return answer != answers_.end() ? answer->second
                                      : discovery::DomainCheck{DomainVerdict::receives_mail, ""};
    };
  }

  // Runs one check on csv_. The lock moves into the request and must be released by the time the
  // check returns, or the next call on the same file could not acquire it. An empty stopped is for
  // tests that never ask for a stop.
  DomainListOutcome check(const std::function<bool()>& stopped = {}) {
    std::optional<creator_list::RunLock> lock = creator_list::RunLock::try_acquire(csv_, run_lock_folder());
    EXPECT_TRUE(lock);
    lines_.clear();
    return check_list_domains({csv_, FIRST_CREATOR_ROW, std::nullopt, std::move(*lock), COMMAND_LINE_WORDS},
                              settings_, stopped,
                              [this](std::string line) { lines_.push_back(std::move(line)); });
  }

  pellmoor::test_support::TemporaryDirectory directory_;
  pellmoor::test_support::ScopedEnvironment environment_;
  std::filesystem::path csv_;
  discovery::DomainCheckSettings settings_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
  std::map<std::string, discovery::DomainCheck> answers_ = {
      {"gmial.com", {DomainVerdict::no_such_domain, "gmail.com"}},
      {"gone.test", {DomainVerdict::not_checked, ""}},
  };
  std::function<void()> on_lookup_;
  std::vector<std::string> lines_;
};

// A spreadsheet saves the list while its domains are being looked up: its edit
// and its new row are kept, and the column is written into them all the same.
TEST_F(DomainListCheckTest, ChangeDuringTheCheckIsKeptAndTheColumnStillWritten) {
  // Unlike EARLIER_RUN, this version has no byte order mark, ends its lines with a bare line feed
  // and has an extra Notes column.
  const std::string edited =
      "Username,Profile_URL,Email Scraping,Notes\n"
      "ann," +
      PREFIX +
      "ann,ann@gmial.com,call first\n"
      "bo," +
      PREFIX +
      "bo,-,\n"
      "cy," +
      PREFIX +
      "cy,cy@studio.io,\n"
      "di," +
      PREFIX +
      "di,CY@Studio.io,\n"
      "ed," +
      PREFIX +
      "ed,ed@gone.test,\n"
      "fay," +
      PREFIX + "fay,fay@new.test,added\n";
  // The current domain is recorded before the hook runs, so the size is 1 during the first lookup
  // alone and the file is replaced just once.
  on_lookup_ = [&] {
    if (asked_.size() == 1) directory_.write("creators.csv", edited);
  };
  const DomainListOutcome outcome = check();

  // Five rows hold an address, but cy and di share one that differs only in case, which leaves 4.
  // The hint is the gmail.com suggested for gmial.com.
  EXPECT_EQ(outcome, (DomainListOutcome{.ending = DomainListEnding::saved,
                                        .addresses = 4,
                                        .domains = 4,
                                        .receives_mail = 2,
                                        .undeliverable = 1,
                                        .not_checked = 1,
                                        .hints = 1}));
  // Only the new row's domain is asked about after the change.
  EXPECT_THAT(asked_, UnorderedElementsAre("gmial.com", "studio.io", "gone.test", "new.test"));
  // The first three domains may be asked about in any order, as the lookups run on several
  // threads; new.test comes last because it is found only when the changed file is read.
  EXPECT_EQ(asked_.back(), "new.test");
  // The mark and the CRLF line ends are written although the edited file had neither. The new
  // column goes after Notes, and bo, who has no address, gets an empty cell.
  EXPECT_EQ(file_bytes(csv_),
            "\xEF\xBB\xBFUsername,Profile_URL,Email Scraping,Notes,Email Domain\r\n"
            "ann," +
                PREFIX +
                "ann,ann@gmial.com,call first,no such domain \u00B7 gmail.com?\r\n"
                "bo," +
                PREFIX +
                "bo,-,,\r\n"
                "cy," +
                PREFIX +
                "cy,cy@studio.io,,receives mail\r\n"
                "di," +
                PREFIX +
                "di,CY@Studio.io,,receives mail\r\n"
                "ed," +
                PREFIX +
                "ed,ed@gone.test,,not checked\r\n"
                "fay," +
                PREFIX + "fay,fay@new.test,added,receives mail\r\n");
  // The first line counts the list as it was before the edit: ann, cy with di, and ed. The outcome
  // above also includes fay.
  EXPECT_THAT(lines_,
              ElementsAre("[*] Checking the mail domains of 3 addresses (3 domains)...",
                          "[*] The CSV was changed by another program during the domain check; writing "
                          "the verdicts into the changed file."));
  EXPECT_EQ(describe_domain_list_outcome(outcome),
            "Checked 4 addresses at 4 domains: 2 receive mail, 1 undeliverable, 1 not checked; 1 typo hint.");
  // The lock went with the check.
  EXPECT_TRUE(creator_list::RunLock::try_acquire(csv_, run_lock_folder()));
}

// Checked again, a list keeps its column where it is and a row that no longer
// holds an address loses its old verdict.
TEST_F(DomainListCheckTest, ListCheckedBeforeIsCheckedAgainInPlace) {
  csv_ = directory_.write("creators.csv",
                          "Email Domain,Link,Email\n"
                          "receives mail,https://x.test/@a,a@gmial.com\n"
                          "no such domain,https://x.test/@b,Error Fetching\n");
  const DomainListOutcome outcome = check();
  EXPECT_EQ(outcome.ending, DomainListEnding::saved);
  EXPECT_EQ(file_bytes(csv_),
            "\xEF\xBB\xBF"
            "Email Domain,Link,Email\r\n"
            "no such domain \u00B7 gmail.com?,https://x.test/@a,a@gmial.com\r\n"
            ",https://x.test/@b,Error Fetching\r\n");
}

// Each leaves the file as it was.
TEST_F(DomainListCheckTest, StopNoAddressAndAFileThatKeepsChangingSaveNothing) {
  // With no mark and bare line feeds, this file would differ in its bytes even if it were merely
  // written back with the same rows.
  const std::string no_addresses = "Link,Email\nhttps://x.test/@a,-\n";
  int changes = 0;
  std::string theirs;  // what the other program saved last
  const struct {
    const char* name;
    std::string content;
    std::function<bool()> stopped;
    std::function<void()> on_lookup;
    DomainListEnding ending;
    std::string last_line;
  } cases[] = {
      {"stopped", EARLIER_RUN, [] { return true; }, nullptr, DomainListEnding::stopped,
       "[*] Domain check stopped; the CSV was left as it was."},
      {"no address", no_addresses, nullptr, nullptr, DomainListEnding::no_addresses,
       "[*] The CSV holds no e-mail address to check."},
      // Every version brings a new domain to ask about, and a change with it.
      {"keeps changing", EARLIER_RUN, nullptr,
       [&] {
         const int change = ++changes;
         std::string content = EARLIER_RUN;
         for (int row = 1; row <= change; ++row) {
           content += "n," + PREFIX + "n,n@" + std::to_string(row) + ".test\r\n";
         }
         theirs = content;
         directory_.write("creators.csv", content);
       },
       DomainListEnding::not_saved,
       "[!] The CSV kept changing during the domain check. Stopped without saving, so those changes are "
       "kept. "
       "Run the command again."},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    csv_ = directory_.write("creators.csv", item.content);
    on_lookup_ = item.on_lookup;
    const DomainListOutcome outcome = check(item.stopped);
    EXPECT_EQ(outcome.ending, item.ending);
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.back(), item.last_line);
    // Where the hook wrote to the file, its last version must survive byte for byte; otherwise the
    // starting content must.
    EXPECT_EQ(file_bytes(csv_), item.on_lookup ? theirs : item.content);
  }
  // Nothing was asked twice however often the file was read again.
  EXPECT_EQ(std::set<std::string>(asked_.begin(), asked_.end()).size(), asked_.size());
  // The hook runs once per lookup, not once per reading of the file, so the three domains of
  // EARLIER_RUN alone account for three changes.
  EXPECT_GT(changes, DOMAIN_LIST_SAVE_ATTEMPTS);
}

}  // namespace
}  // namespace pellmoor::runs
