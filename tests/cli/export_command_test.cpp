// pellmoor-cli export as a user or a script runs it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "support/shell_command.h"
#include "support/system_files.h"
#include "support/temporary_directory.h"

namespace {

using pellmoor::test_support::create_symlink_if_allowed;
using pellmoor::test_support::file_bytes;
using pellmoor::test_support::TemporaryDirectory;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// What one run of the program left behind: its exit status and its two output streams, kept apart
// so that a test can demand that one is empty while the other holds text.
struct Outcome {
  int status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Goes through the shell, so each argument is quoted: the paths and any spaces in them arrive as
// one argument each. Standard error is sent to a file in `scratch` and read back after the program
// has ended. The tests pass a folder other than the one under test, because a file "stderr" there
// would show up in the directory listings they compare.
Outcome run_cli(const std::vector<std::string>& args, const TemporaryDirectory& scratch) {
  using namespace pellmoor::test_support;
  const std::string errors_file = (scratch.path() / "stderr").string();
  std::string command = shell_program(PELLMOOR_CLI);
  for (const std::string& arg : args) command += " " + shell_quoted(arg);
  const ShellOutcome run = run_shell(command + " 2>" + shell_quoted(errors_file));
  return {run.status, run.output, unix_lines(file_bytes(errors_file))};
}

// `directory_` holds just what the command is given and may change, so its entries can be compared
// exactly; `scratch_` takes the captured standard error.
class ExportCommandTest : public ::testing::Test {
 protected:
  ExportCommandTest() {
    csv_ = directory_.write("creators.csv", CONTENT).string();
    // Gives the refusal test a real folder to step into and out of: "sub/../creators.csv" names
    // the creator CSV again.
    std::filesystem::create_directory(directory_.path() / "sub");
  }
  // Four creators that yield two addresses: @bo has a status text instead of an address, and @di
  // repeats @ann's address in other letter case. The address of @cy contains a comma, so it must
  // be quoted when read and again when written.
  static constexpr const char* CONTENT =
      "Handle,Email,Email Source\n"
      "@ann,ann@mail.co,bio\n"
      "@bo,Need Log In,\n"
      "@cy,\"cy,jr@mail.co\",link in bio\n"
      "@di,ANN@mail.co,bio\n";
  TemporaryDirectory directory_;
  TemporaryDirectory scratch_;
  std::string csv_;
};

TEST_F(ExportCommandTest, WritesOneRowPerDistinctAddressAndSaysHowMany) {
  const std::string out = (directory_.path() / "emails.csv").string();
  const Outcome run = run_cli({"export", csv_, out}, scratch_);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "Exported 2 e-mails to " + out + "\n");
  EXPECT_EQ(run.errors, "");
  const std::string prefix(pellmoor::discovery::PROFILE_URL_PREFIX);
  // The export starts with a UTF-8 byte order mark and ends its lines with CR LF, though the input
  // has neither. Handles lose their "@", and the first row with an address wins: ann stays, di is
  // dropped.
  EXPECT_EQ(file_bytes(out),
            "\xEF\xBB\xBFUsername,Email,Profile Link,Email Source\r\n"
            "ann,ann@mail.co," +
                prefix +
                "ann,bio\r\n"
                "cy,\"cy,jr@mail.co\"," +
                prefix + "cy,link in bio\r\n");
  EXPECT_EQ(file_bytes(csv_), CONTENT);
}

TEST_F(ExportCommandTest, OnlyDeliverableLeavesOutAddressesWhoseDomainBounces) {
  // One row for each kind of verdict. Only "no such domain" and "refuses mail" count as
  // undeliverable; "not checked" says nothing against an address, so bo and cy remain, 2 of the 4.
  const std::string checked = directory_
                                  .write("checked.csv",
                                         "Handle,Email,Email Domain\n"
                                         "@ann,ann@gmial.com,no such domain \u00B7 gmail.com?\n"
                                         "@bo,bo@mail.co,receives mail\n"
                                         "@cy,cy@slow.test,not checked\n"
                                         "@di,di@null.test,refuses mail\n")
                                  .string();
  const std::string out = (directory_.path() / "emails.csv").string();
  const std::string prefix(pellmoor::discovery::PROFILE_URL_PREFIX);
  // The option is accepted before or after the two files. The second pass writes to the file the
  // first one left, so this also shows that an existing export is replaced, not appended to.
  for (const auto& args : {std::vector<std::string>{"export", "--only-deliverable", checked, out},
                           std::vector<std::string>{"export", checked, out, "--only-deliverable"}}) {
    const Outcome run = run_cli(args, scratch_);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "Exported 2 e-mails to " + out + "\n");
    // The input has no Email Source column, so the export has none either.
    EXPECT_EQ(file_bytes(out), "\xEF\xBB\xBFUsername,Email,Profile Link\r\nbo,bo@mail.co," + prefix +
                                   "bo\r\ncy,cy@slow.test," + prefix + "cy\r\n");
  }
  // The same list without the option keeps all four rows, which shows that the option alone made
  // the difference above.
  EXPECT_EQ(run_cli({"export", checked, out}, scratch_).output, "Exported 4 e-mails to " + out + "\n");
}

TEST_F(ExportCommandTest, OutThatIsTheCreatorCsvIsRefusedAndNothingIsWritten) {
  const bool linked = create_symlink_if_allowed(csv_, directory_.path() / "link.csv");
  // Different spellings of one file: comparing the path texts would catch the first and miss the
  // second, so the command has to find out which file each path leads to.
  std::vector<std::string> spellings = {csv_, (directory_.path() / "sub" / ".." / "creators.csv").string()};
  // Making a symbolic link may be refused by the system; that case is then left out, here and in
  // the expected entries below.
  if (linked) spellings.push_back((directory_.path() / "link.csv").string());
#ifdef _WIN32
  // File names on Windows ignore letter case by default, so this also names the creator CSV.
  spellings.push_back((directory_.path() / "CREATORS.csv").string());
#endif
  for (const std::string& out : spellings) {
    const Outcome run = run_cli({"export", csv_, out}, scratch_);
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              "pellmoor-cli export: The export must go to another file, not to the creator CSV itself.\n");
  }
  EXPECT_EQ(file_bytes(csv_), CONTENT);
  // The full listing is compared, so a temporary file left behind by a refused export would fail
  // the test too.
  std::vector<std::string> expected = {"creators.csv", "sub"};
  if (linked) expected.emplace_back("link.csv");
  EXPECT_THAT(directory_.entries(), ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(ExportCommandTest, UsageErrorsExitWithTwoAndFailuresWithOne) {
  namespace errors = pellmoor::test_support::errors;
  // The system's words for a missing file or folder.
  const auto no_such = [](int error_number) {
    return pellmoor::platform::system_error_message(error_number);
  };
  const std::string out = (directory_.path() / "emails.csv").string();
  // Status 2 means the command line itself was wrong, status 1 that a well-formed command could
  // not be carried out. "--all" with one file has as many arguments as a valid call, so it must be
  // refused as an unknown option and not taken for FILE. "--only-deliverable" with one file shows
  // that an option does not count as a file.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{"export"}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", csv_}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", csv_, out, "extra"}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", "--all", out}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", "--only-deliverable", csv_}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", (directory_.path() / "missing.csv").string(), out}, 1, no_such(errors::NO_SUCH_FILE)},
      {{"export", csv_, (directory_.path() / "no-folder" / "emails.csv").string()},
       1,
       no_such(errors::NO_SUCH_FOLDER)},
  };
  for (const auto& item : cases) {
    const Outcome run = run_cli(item.args, scratch_);
    EXPECT_EQ(run.status, item.status) << item.args.size();
    EXPECT_EQ(run.output, "");
    EXPECT_THAT(run.errors, HasSubstr(item.error));
  }
  // Neither kind of error may leave an export, a partial file or a newly made "no-folder".
  EXPECT_THAT(directory_.entries(), UnorderedElementsAre("creators.csv", "sub"));
}

}  // namespace
