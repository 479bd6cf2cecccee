/*
 * Checks the clock's fields against their ranges, then the date against a separate conversion of
 * the time read just before.
 */
#include "platform/system_clock.h"

#include <time.h>

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(SystemClockTest, FieldsAreInRange) {
  SystemClock clock;
  const DateTime now = clock.Now();
  // Fails if the 1900 offset of tm_year is lost, which would give a value such as 126.
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  // 60 is allowed because tm_sec can hold a leap second.
  EXPECT_LE(now.second, 60);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
}

TEST(SystemClockTest, IsLocalTime) {
  SystemClock clock;
  const time_t before = time(nullptr);
  const DateTime now = clock.Now();
  tm local{};
  localtime_r(&before, &local);
  // The same day unless midnight passed between the two readings.
  if (now.hour == local.tm_hour) {
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_EQ(now.day, local.tm_mday);
  }
}

}  // namespace
}  // namespace platform
