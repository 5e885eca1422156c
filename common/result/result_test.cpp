/*
 * Tests that `Result` and `Status` carry either a value or an `Error` with its category, code and
 * message intact, using two helpers that fail on demand.
 */
#include "common/result/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quellix {
namespace {

Result<int> ParsePositive(int value) {
  // The rejected value itself becomes the code, so ParsePositive(-2) gives code -2. The test
  // checks that code through both error() and status().
  if (value <= 0) return MakeError(ErrorCategory::kInvalidInput, "not positive", value);
  return value;
}

Status Check(bool fine) {
  if (!fine) return SystemError(13, "Permission denied");
  return Status::Ok();
}

TEST(Result, CarriesTheValueOrTheErrorWithItsCategoryAndCode) {
  const Result<int> good = ParsePositive(7);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  EXPECT_TRUE(good.status().ok());

  const Result<int> bad = ParsePositive(-2);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().category, ErrorCategory::kInvalidInput);
  EXPECT_EQ(bad.error().code, -2);
  EXPECT_EQ(bad.message(), "not positive");
  EXPECT_EQ(bad.status().error().code, -2);
}

TEST(Result, MovesOutValuesThatCannotBeCopied) {
  // Converts implicitly from the unique_ptr, which is moved into the variant, so no copy is
  // needed.
  Result<std::unique_ptr<std::string>> made = std::make_unique<std::string>("engine");
  ASSERT_TRUE(made);
  // The rvalue overload of value() moves the pointer out. The lvalue overload returns a reference,
  // and a unique_ptr cannot be copy-constructed from that.
  const std::unique_ptr<std::string> taken = std::move(made).value();
  EXPECT_EQ(*taken, "engine");
}

TEST(Status, OkUnlessAnErrorWasGiven) {
  EXPECT_TRUE(Check(true).ok());
  const Status failed = Check(false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().category, ErrorCategory::kSystem);
  EXPECT_EQ(failed.error().code, 13);
  EXPECT_EQ(failed.message(), "Permission denied");
  // Joins the category name, the code and the message.
  EXPECT_EQ(Describe(failed.error()), "system 13: Permission denied");
}

}  // namespace
}  // namespace quellix
