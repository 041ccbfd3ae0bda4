/*
 * Tests the Status and Result types with the two macros. Half fails on odd input, and Quarter
 * chains two Halfs through MIRETH_ASSIGN_OR_RETURN. Death tests check that reading a failed Result
 * aborts and prints its message.
 */
#include "base/status.h"

#include <gtest/gtest.h>

#include <memory>

namespace mireth {
namespace {

Result<int> Half(int n) {
  if (n % 2) return Status::InvalidArgument("odd");
  return n / 2;
}

Result<int> Quarter(int n) {
  MIRETH_ASSIGN_OR_RETURN(int half, Half(n));
  // The temporary's name carries the line number, so two uses on different lines do not clash. The
  // second use has no type, so it assigns rather than declares.
  MIRETH_ASSIGN_OR_RETURN(half, Half(half));  // assigns to what is there
  return half;
}

TEST(Status, AssignOrReturnPassesTheFirstFailureOn) {
  // Traced: 8 gives 4, then 2; 6 gives 3, then Half(3) fails with "odd"; 7 fails on the first
  // call.
  EXPECT_EQ(*Quarter(8), 2);
  EXPECT_EQ(Quarter(6).status().message(), "odd");
  EXPECT_EQ(Quarter(7).status().code(), Code::kInvalidArgument);
  // A value that can only be moved.
  auto make = [](bool ok) -> Result<std::unique_ptr<int>> {
    if (!ok) return Status::NotFound("none");
    return std::make_unique<int>(5);
  };
  auto twice = [&](bool ok) -> Result<int> {
    // The macro moves the value out of the temporary, so a move-only unique_ptr can be taken.
    MIRETH_ASSIGN_OR_RETURN(std::unique_ptr<int> p, make(ok));
    return *p * 2;
  };
  EXPECT_EQ(*twice(true), 10);
  EXPECT_EQ(twice(false).status().code(), Code::kNotFound);
}

TEST(StatusDeathTest, ReadingAFailedResultStops) {
  Result<int> r = Half(3);
  EXPECT_DEATH((void)r.value(), "failed result read: odd");
  EXPECT_DEATH((void)*r, "failed result");
  Result<std::string> s = Status::IOError("gone");
  EXPECT_DEATH((void)s->size(), "failed result read: gone");
}

}  // namespace
}  // namespace mireth
