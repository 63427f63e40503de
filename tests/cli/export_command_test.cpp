// pellmoor-cli export as a user or a script runs it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "discovery/discovery_settings.h"
#include "support/shell_command.h"
#include "support/temporary_directory.h"

namespace {

using pellmoor::test_support::file_bytes;
using pellmoor::test_support::TemporaryDirectory;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

struct Outcome {
  int status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

Outcome run_cli(const std::vector<std::string>& args, const TemporaryDirectory& scratch) {
  const std::string errors_file = (scratch.path() / "stderr").string();
  std::string command = quoted(PELLMOOR_CLI);
  for (const std::string& arg : args) command += " " + quoted(arg);
  const pellmoor::test_support::ShellOutcome run =
      pellmoor::test_support::run_shell(command + " 2>" + quoted(errors_file));
  return {run.status, run.output, file_bytes(errors_file)};
}

class ExportCommandTest : public ::testing::Test {
 protected:
  ExportCommandTest() {
    csv_ = directory_.write("creators.csv", CONTENT).string();
    std::filesystem::create_directory(directory_.path() / "sub");
  }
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
  EXPECT_EQ(file_bytes(out),
            "\xEF\xBB\xBFUsername,Email,Profile Link,Email Source\r\n"
            "ann,ann@mail.co," +
                prefix +
                "ann,bio\r\n"
                "cy,\"cy,jr@mail.co\"," +
                prefix + "cy,link in bio\r\n");
  EXPECT_EQ(file_bytes(csv_), CONTENT);
}

TEST_F(ExportCommandTest, OutThatIsTheCreatorCsvIsRefusedAndNothingIsWritten) {
  std::filesystem::create_symlink(csv_, directory_.path() / "link.csv");
  const std::string spellings[] = {
      csv_,
      (directory_.path() / "sub" / ".." / "creators.csv").string(),
      (directory_.path() / "link.csv").string(),
  };
  for (const std::string& out : spellings) {
    const Outcome run = run_cli({"export", csv_, out}, scratch_);
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              "pellmoor-cli export: The export must go to another file, not to the creator CSV itself.\n");
  }
  EXPECT_EQ(file_bytes(csv_), CONTENT);
  EXPECT_THAT(directory_.entries(), UnorderedElementsAre("creators.csv", "link.csv", "sub"));
}

TEST_F(ExportCommandTest, UsageErrorsExitWithTwoAndFailuresWithOne) {
  const std::string out = (directory_.path() / "emails.csv").string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{"export"}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", csv_}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", csv_, out, "extra"}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", "--all", out}, 2, "Usage: pellmoor-cli export FILE OUT"},
      {{"export", (directory_.path() / "missing.csv").string(), out}, 1, "No such file or directory"},
      {{"export", csv_, (directory_.path() / "no-folder" / "emails.csv").string()},
       1,
       "No such file or directory"},
  };
  for (const auto& item : cases) {
    const Outcome run = run_cli(item.args, scratch_);
    EXPECT_EQ(run.status, item.status) << item.args.size();
    EXPECT_EQ(run.output, "");
    EXPECT_THAT(run.errors, HasSubstr(item.error));
  }
  EXPECT_THAT(directory_.entries(), UnorderedElementsAre("creators.csv", "sub"));
}

}  // namespace
