#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pellmoor::platform {
namespace {

TEST(ErrorTest, RepresentationListsNumbersAndQuotedTexts) {
  const IoError error(ENOENT, "/data/creators.csv");
  EXPECT_EQ(error.kind(), "IoError");
  EXPECT_EQ(error.representation(), "IoError(2, 'No such file or directory')");
  EXPECT_STREQ(error.what(), "No such file or directory: '/data/creators.csv'");
}

TEST(ErrorTest, QuotedLiteralEscapesQuotesBackslashesAndLineBreaks) {
  EXPECT_EQ(quoted_literal("it's"), R"('it\'s')");
  EXPECT_EQ(quoted_literal("a\\b\nc"), R"('a\\b\nc')");
  EXPECT_EQ(Error("Custom", "m", {}).representation(), "Custom()");
  EXPECT_EQ(ValidationError("The selected CSV is empty or has no header row.").representation(),
            "ValidationError('The selected CSV is empty or has no header row.')");
  EXPECT_EQ(TransportError("Could not resolve host: example.invalid").representation(),
            "TransportError('Could not resolve host: example.invalid')");
}

}  // namespace
}  // namespace pellmoor::platform
