/*
 * Checks how errors are turned into text for logs and messages, and how the operations around a
 * failure are recorded. An error has a short kind, a representation that lists its arguments as
 * quoted literals, and a message from what().
 */
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/system_files.h"

namespace pellmoor::platform {
namespace {

TEST(ErrorTest, RepresentationListsNumbersAndQuotedTexts) {
#ifdef _WIN32
  // Windows words its own error numbers, and Wine words them otherwise.
  const std::string message = system_error_message(ERROR_FILE_NOT_FOUND);
#else
  const std::string message = "No such file or directory";
#endif
  const IoError error(test_support::errors::NO_SUCH_FILE, "/data/creators.csv");
  EXPECT_EQ(error.kind(), "IoError");
  // The representation leaves the path out; only what() names the file.
  EXPECT_EQ(error.representation(), "IoError(2, '" + message + "')");
  EXPECT_EQ(error.what(), message + ": '/data/creators.csv'");
}

TEST(ErrorTest, QuotedLiteralEscapesQuotesBackslashesAndLineBreaks) {
  EXPECT_EQ(quoted_literal("it's"), R"('it\'s')");
  EXPECT_EQ(quoted_literal("a\\b\nc"), R"('a\\b\nc')");
  // An error without arguments shows empty brackets, although it has a message.
  EXPECT_EQ(Error("Custom", "m", {}).representation(), "Custom()");
  EXPECT_EQ(ValidationError("The selected CSV is empty or has no header row.").representation(),
            "ValidationError('The selected CSV is empty or has no header row.')");
  EXPECT_EQ(TransportError("Could not resolve host: example.invalid").representation(),
            "TransportError('Could not resolve host: example.invalid')");
}

TEST(ErrorTest, KindAndRepresentationOfAnyException) {
  EXPECT_EQ(error_kind(ValidationError("bad")), "ValidationError");
  // Standard exceptions are named without their namespace.
  EXPECT_EQ(error_kind(std::bad_alloc()), "bad_alloc");
  EXPECT_EQ(error_representation(std::out_of_range("index 7")), "out_of_range('index 7')");
}

TEST(ErrorTest, OperationsAreRecordedOutermostFirst) {
  try {
    // The inner operation sees the exception first, yet the list must begin with the outer one, so
    // each level has to put its name in front.
    within_operation("process_csv", [] {
      within_operation("save_creator_csv", []() -> int { throw IoError(EACCES, "/x/creators.csv"); });
    });
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.operations(), (std::vector<std::string>{"process_csv", "save_creator_csv"}));
  }
  // Without an error, the result of the function is passed through unchanged.
  EXPECT_EQ(within_operation("no error", [] { return 42; }), 42);
}

}  // namespace
}  // namespace pellmoor::platform
