/*
 * Checks that Result carries either a value or a failure, and that a failure's text and errno
 * survive being handed from one Result type to another.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace vask {
namespace {

TEST(Result, AFailureKeepsItsTextAndErrnoWhereverItIsPassedOn) {
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemFailure(EINVAL).message, "Invalid argument");

  // Text given to SystemFailure goes before the system's reason, joined by a colon.
  const Result<std::string> read = SystemFailure(ENOENT, "cannot read");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.Error(), "cannot read: No such file or directory");
  EXPECT_EQ(read.ErrorCode(), ENOENT);

  // Why() hands on the failure without its value type, so a Result<void> can take it from a
  // Result<std::string>.
  const Result<void> passedOn = read.Why();
  ASSERT_FALSE(passedOn);
  EXPECT_EQ(passedOn.Error(), read.Error());
  EXPECT_EQ(passedOn.ErrorCode(), ENOENT);

  // A failure made from text alone has code 0, so test the Result itself, not its code.
  const Result<void> plain = Failure{"no service port can listen"};
  EXPECT_FALSE(plain);
  EXPECT_EQ(plain.ErrorCode(), 0);
}

TEST(Result, SuccessHoldsTheValueAndNoError) {
  const Result<void> done;
  EXPECT_TRUE(done);
  EXPECT_EQ(done.Error(), "");
  const Result<std::string> text = std::string("sim.toml");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "sim.toml");
  EXPECT_EQ(text->size(), 8u);
  EXPECT_EQ(text.Error(), "");
}

}  // namespace
}  // namespace vask
