/*
 * Checks that the clock shows the time from its constructor, from Set and from a changed field,
 * and counts each reading.
 */
#include "support/fixed_clock.h"

#include <gtest/gtest.h>

namespace test_support {
namespace {

using platform::DateTime;

TEST(FixedClockTest, ShowsWhatItIsGiven) {
  FixedClock clock(DateTime{2006, 3, 7, 9, 5, 3, 40});
  EXPECT_EQ(clock.Now().hundredths, 40);
  clock.Set(DateTime{2007, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(clock.Now().year, 2007);
  clock.now.second = 4;
  EXPECT_EQ(clock.Now().second, 4);
  EXPECT_EQ(clock.reads(), 3);
}

}  // namespace
}  // namespace test_support
