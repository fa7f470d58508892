#pragma once
// A clock the tests set by hand: every reading returns the time last set.

#include <chrono>

#include "dashboard/clock.h"

namespace dashboard::testing {

inline LocalTime& FixedTime() {
  static LocalTime time;
  return time;
}

inline LocalTime FixedClock() { return FixedTime(); }

/// The tests' own zone: east of UTC by a whole number of hours and a half (as India), so that a stamp made
/// in UTC, or with the offset's minutes lost, shows.
inline constexpr std::chrono::seconds kTestZone = std::chrono::hours{5} + std::chrono::minutes{30};

/// A local time of day on 2026-12-15 in a zone `offset` east of UTC.
inline LocalTime At(int hour, int minute, int second, int millisecond, std::chrono::seconds offset = kTestZone) {
  using namespace std::chrono;
  const sys_time<milliseconds> local = sys_days{year{2026} / December / 15} + hours{hour} + minutes{minute} +
                                       seconds{second} + milliseconds{millisecond};
  return {time_point_cast<system_clock::duration>(local - offset), offset};
}

}  // namespace dashboard::testing
