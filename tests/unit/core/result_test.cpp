/*
 * Checks that Result and Status hold either a success or a Failure, and that a failure keeps its
 * text, kind and error number when handed from one type to another. half() supplies both outcomes.
 * Which side is held decides success, so an empty error text still counts as a failure.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace pelura {
namespace {

// Both returns convert to the Result by themselves: half(8) holds 4, half(7) holds the text "odd:
// 7".
Result<int> half(int n) {
  if (n % 2 != 0) return Failure{"odd: " + std::to_string(n)};
  return n / 2;
}

TEST(Result, HoldsTheValueOrTheErrorText) {
  Result<int> even = half(8);
  ASSERT_TRUE(even);
  EXPECT_TRUE(even.has_value());
  EXPECT_EQ(*even, 4);

  Result<int> odd = half(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "odd: 7");
  // Asking for the side that is not held throws; the cast to void discards the result on purpose.
  EXPECT_THROW((void)odd.value(), std::bad_variant_access);
  EXPECT_THROW((void)even.error(), std::bad_variant_access);
}

TEST(Result, AStringValueIsNeverTakenForAnError) {
  Result<std::string> text = std::string("fine");
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "fine");

  Result<std::string> empty_error = Failure{""};
  ASSERT_FALSE(empty_error);
  EXPECT_EQ(empty_error.error(), "");
}

TEST(Result, MovesOnlyValuesAndHandsOnFailures) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  ASSERT_TRUE(owned);
  // A unique_ptr cannot be copied, so value() has to be called on a moved Result to give it up.
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 5);

  // failure() drops the int type, which lets the error enter a Result of another type.
  Result<std::unique_ptr<int>> failed = half(3).failure();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "odd: 3");
}

TEST(Status, SucceedsByDefaultAndCarriesTheFailureText) {
  Status fine;
  EXPECT_TRUE(fine);
  EXPECT_THROW((void)fine.error(), std::bad_optional_access);

  Status failed = Failure{"磁盘已满"};
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "磁盘已满");
  // The moved call comes last because it may take the text out of failed.
  EXPECT_EQ(std::move(failed).error(), "磁盘已满");
  EXPECT_FALSE(Status::fail("x"));
  EXPECT_TRUE(Status::ok());
}

TEST(Status, AnEmptyErrorTextIsStillAFailure) {
  // ImageMagick sometimes fails without an exception text.
  Status empty = Failure{""};
  ASSERT_FALSE(empty);
  EXPECT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "");
  EXPECT_FALSE(Status::fail(""));
  EXPECT_FALSE(Result<int>::fail(""));
  Result<int> passed_on = Status::fail("").failure();
  EXPECT_FALSE(passed_on);
}

TEST(Result, KeepsTheKindAndTheErrorNumberWhenPassedOn) {
  const Failure denied{"Permission denied (os error 13)", ErrorKind::permission_denied, 13};
  Result<int> read = denied;
  Status passed_on = read.failure();
  Result<std::string> moved_on = std::move(passed_on).failure();
  ASSERT_FALSE(moved_on);
  EXPECT_EQ(moved_on.error(), denied.text);
  EXPECT_EQ(moved_on.kind(), ErrorKind::permission_denied);
  EXPECT_EQ(moved_on.failure().os_error, 13);
  EXPECT_EQ(half(3).kind(), ErrorKind::other);
  EXPECT_EQ(half(3).failure().os_error, 0);
}

}  // namespace
}  // namespace pelura
