#pragma once
// Local wall-clock time and the "15:04:05.000" clock stamp shown on the dashboard.

#include <chrono>
#include <string>

namespace app {

/// A moment together with the local zone's offset from UTC at that moment.
/// The zero value (the epoch, offset 0) stands for "no time yet" and stamps as 00:00:00.000.
struct LocalTime {
  std::chrono::system_clock::time_point instant{};
  std::chrono::seconds utcOffset{0};
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

/// A source of the current local time; injectable so tests control the stamps.
using Clock = LocalTime (*)();

/// The current local time, from the system clock and the process's time zone.
LocalTime LocalNow();

/// "HH:MM:SS.mmm" of the local time of day, milliseconds truncated.
std::string ClockStamp(const LocalTime& time);

}  // namespace app
