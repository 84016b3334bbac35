#include "platform/status.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/texts.h"

namespace tabelko {
namespace {

TEST(StatusTest, AResultHoldsItsValueOrTheFailureGiven) {
  Result<std::string> value(std::string("bytes"));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "bytes");
  EXPECT_TRUE(value.status().ok());

  Result<std::string> failed(Status::Failure("the disk is full"));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.reason(), "the disk is full");
}

// A step that forwards a success where a value was due must not pass for a
// failure without a reason: the user would see an empty message.
TEST(StatusTest, AResultBuiltFromASuccessIsAFailureWithAReason) {
  Result<int> result{Status()};
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(result.status().ok());
  EXPECT_EQ(result.reason(), TextFor(UserText::InOutFailed));
}

}  // namespace
}  // namespace tabelko
