/*
 * Reads the real-time clock once and breaks it down, so all fields belong to the same instant.
 */
#include "platform/system_clock.h"

#include <time.h>

namespace platform {

DateTime SystemClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  DateTime result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  // Truncates: 987654321 ns gives 98, so the result stays within 0 to 99.
  result.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return result;
}

}  // namespace platform
