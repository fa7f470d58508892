#pragma once
// Local wall-clock time and the "15:04:05.000" clock stamp shown on the dashboard.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace dashboard {

/// A moment together with the local zone's offset from UTC at that moment.
/// The zero value (the epoch, offset 0) stands for "no time yet" and stamps as 00:00:00.000.
struct LocalTime {
  std::chrono::system_clock::time_point instant{};
  std::chrono::seconds utcOffset{0};
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

/// A source of the current local time; injectable so tests control the stamps.
using Clock = LocalTime (*)();

/// The process's time zone, asked of the C library once per second of time asked about: its offset from
/// UTC changes only on a whole second, and a lookup costs microseconds with the caches cold after 100 ms
/// asleep, where a clock read ten times a second needs it once a second.
class LocalZone {
 public:
  /// `instant` with the zone's offset from UTC at that moment, as localtime_r gives it.
  LocalTime At(std::chrono::system_clock::time_point instant);

 private:
  std::optional<std::time_t> second_;  ///< the second of the last lookup
  std::chrono::seconds utcOffset_{0};  ///< its answer
};

/// The current local time, from the system clock and the process's time zone (one LocalZone a thread).
LocalTime LocalNow();

/// "HH:MM:SS.mmm" of the local time of day, milliseconds truncated.
std::string ClockStamp(const LocalTime& time);

}  // namespace dashboard
