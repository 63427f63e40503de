// pellmoor-cli check-domains in process, with a lookup of its own in place of
// DNS; the usage errors run the program itself (tests/CMakeLists.txt).

#include "cli/check_domains_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <mutex>
#include <sstream>

#include "creator_list/run_lock.h"
#include "runs/run_start.h"
#include "support/scoped_environment.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"

namespace pellmoor::cli {
namespace {

using discovery::DomainVerdict;
using test_support::file_bytes;

// What one call gave back: the exit status, the text written to `out` and the text caught from
// std::cerr.
struct Printed {
  int status;
  std::string out;
  std::string errors;
};

// Runs the command on lists in a temporary directory. The lookup notes each domain in asked_, so a
// test can check what was asked as well as what was printed.
class CheckDomainsCommandTest : public ::testing::Test {
 protected:
  CheckDomainsCommandTest() {
    // Both the XDG and the Windows name of the user's data folder point into the temporary
    // directory, which keeps the tests away from real user data.
    environment_.set("XDG_DATA_HOME", (directory_.path() / "data").string());
    environment_.set("APPDATA", (directory_.path() / "data").string());
    settings_.lookup = [this](std::string_view domain) {
      // Keeps asked_ whole even when lookups come from several threads at once.
      const std::lock_guard lock(mutex_);
      asked_.emplace_back(domain);
      if (domain == "gmial.com") return discovery::DomainCheck{DomainVerdict::no_such_domain, "gmail.com"};
      if (domain == "null.test") return discovery::DomainCheck{DomainVerdict::refuses_mail, ""};
      return discovery::DomainCheck{DomainVerdict::receives_mail, ""};
    };
  }

  Printed check_domains(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream errors;
    // Errors go to std::cerr rather than `out`, so its buffer is swapped for the call. It is put
    // back before `errors` is destroyed, or std::cerr would be left writing to a dead buffer.
    std::streambuf* const standard_error = std::cerr.rdbuf(errors.rdbuf());
    const int status = run_check_domains_command(args, settings_, out);
    std::cerr.rdbuf(standard_error);
    return {status, out.str(), errors.str()};
  }

  test_support::TemporaryDirectory directory_;
  test_support::ScopedEnvironment environment_;
  discovery::DomainCheckSettings settings_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

TEST_F(CheckDomainsCommandTest, WritesTheColumnIntoAnEarlierRunsListAndSumsItUp) {
  const std::string csv = directory_
                              .write("creators.csv",
                                     "Link,Email\n"
                                     "https://x.test/@a,a@gmial.com\n"
                                     "https://x.test/@b,b@mail.co\n"
                                     "https://x.test/@c,Need Log In\n"
                                     "https://x.test/@d,d@null.test\n"
                                     "https://x.test/@e,B@mail.co\n")
                              .string();
  const Printed printed = check_domains({csv});
  EXPECT_EQ(printed.status, 0) << printed.errors;
  EXPECT_EQ(printed.out,
            "[*] Checking the mail domains of 3 addresses (3 domains)...\n"
            "Checked 3 addresses at 3 domains: 1 receives mail, 2 undeliverable, 0 not checked; 1 typo "
            "hint.\n");
  EXPECT_EQ(printed.errors, "");
  // The rewritten list gains a byte order mark and CRLF line ends that the input lacked, and the
  // row without an address gets an empty cell.
  EXPECT_EQ(file_bytes(csv),
            "\xEF\xBB\xBFLink,Email,Email Domain\r\n"
            "https://x.test/@a,a@gmial.com,no such domain \u00B7 gmail.com?\r\n"
            "https://x.test/@b,b@mail.co,receives mail\r\n"
            "https://x.test/@c,Need Log In,\r\n"
            "https://x.test/@d,d@null.test,refuses mail\r\n"
            "https://x.test/@e,B@mail.co,receives mail\r\n");
  // One lookup for each domain, although mail.co stands in two rows.
  EXPECT_EQ(asked_.size(), 3U);
}

// Refused before anything is asked or written, as scrape refuses a run.
TEST_F(CheckDomainsCommandTest, ListThatARunHoldsIsRefusedWithTwo) {
  const std::string content = "Link,Email\nhttps://x.test/@a,a@mail.co\n";
  const std::string csv = directory_.write("creators.csv", content).string();
  {
    const auto other_run = creator_list::RunLock::try_acquire(csv, runs::run_lock_folder());
    ASSERT_TRUE(other_run);
    const Printed printed = check_domains({csv});
    EXPECT_EQ(printed.status, 2);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.errors, "[!] Another run is already working on this CSV.\n");
  }
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(file_bytes(csv), content);
  // With the other run's lock released at the end of the block, the same list is accepted, so the
  // lock alone caused the refusal.
  EXPECT_EQ(check_domains({csv}).status, 0);
}

}  // namespace
}  // namespace pellmoor::cli
