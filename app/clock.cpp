/*
 * Takes the zone's UTC offset from the gap between local calendar fields and epoch seconds, then
 * adds it back to format a time of day.
 */
#include "app/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace app {

LocalTime LocalNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds_since_epoch = system_clock::to_time_t(now);
  std::tm local{};
  {
    // std::localtime shares one buffer across the process.
    static std::mutex localtime_mutex;
    std::lock_guard lock(localtime_mutex);
    if (const std::tm* converted = std::localtime(&seconds_since_epoch)) local = *converted;
  }
  // The local fields are counted as if they were UTC, so subtracting the real epoch seconds leaves
  // the offset: 15:00 local at 13:00 UTC gives 7200 s.
  const sys_seconds local_wall =
      sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
               day{static_cast<unsigned>(local.tm_mday)}} +
      hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
  return {now, local_wall - sys_seconds{seconds{seconds_since_epoch}}};
}

std::string ClockStamp(const LocalTime& time) {
  using namespace std::chrono;
  const auto local = floor<milliseconds>(time.instant) + time.utcOffset;
  // Flooring keeps this within one day even before the epoch: -1 ms becomes 23:59:59.999.
  const hh_mm_ss of_day{local - floor<days>(local)};
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(of_day.hours().count()),
                static_cast<int>(of_day.minutes().count()), static_cast<int>(of_day.seconds().count()),
                static_cast<int>(of_day.subseconds().count()));
  return text;
}

}  // namespace app
