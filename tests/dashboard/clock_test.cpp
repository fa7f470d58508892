#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "dashboard/clock.h"
#include "tests/dashboard/fixed_clock.h"

namespace dashboard {
namespace {

using namespace std::chrono_literals;

TEST(ClockStamp, LaysOutLocalTimeOfDayWithTruncatedMilliseconds) {
  struct Case {
    std::string_view name;
    LocalTime time;
    std::string_view stamp;
  };
  const LocalTime on_a_second = testing::At(9, 5, 7, 0);
  const LocalTime just_before_a_second{on_a_second.instant - 1us, on_a_second.utcOffset};
  const Case cases[] = {
      {"zero time value", LocalTime{}, "00:00:00.000"},
      {"afternoon", testing::At(15, 4, 5, 0), "15:04:05.000"},
      {"milliseconds padded", testing::At(1, 2, 3, 45), "01:02:03.045"},
      {"east of UTC shows local hours", testing::At(0, 30, 0, 999, 2h), "00:30:00.999"},
      {"west of UTC shows local hours", testing::At(23, 59, 59, 1, -5h - 30min), "23:59:59.001"},
      {"truncated, not rounded", just_before_a_second, "09:05:06.999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClockStamp(c.time), c.stamp);
  }
}

TEST(ClockStamp, LocalNowStampsTheLocalTimeOfDay) {
  // Read the C library's own local time of the same clock around the call (std::time reads a coarser
  // clock, which can lag a second boundary by a few milliseconds); retry if a second boundary falls between.
  const auto seconds = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = seconds();
    const LocalTime now = LocalNow();
    const std::time_t after = seconds();
    if (before != after) continue;
    const std::tm local = *std::localtime(&before);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d.", local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(ClockStamp(now).substr(0, 9), expected);
    return;
  }
  FAIL() << "the clock never held still for a second";
}

}  // namespace
}  // namespace dashboard
