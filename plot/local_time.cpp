/*
 * Pairs an instant with the local offset from UTC at that instant, found by reading the local
 * calendar fields as if they were UTC and subtracting the real time.
 */
#include "plot/local_time.h"

#include <ctime>

namespace plot {

Stamp LocalStamp(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const std::time_t since_epoch = system_clock::to_time_t(instant);
  std::tm local{};
  // Without a local time the offset is zero, so the stamp reads as UTC.
  if (!localtime_r(&since_epoch, &local)) return {instant, seconds{0}};
  const sys_seconds local_wall = sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                                          day{static_cast<unsigned>(local.tm_mday)}} +
                                 hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
  // Local 14:00:00 at 12:00:00 UTC gives 7200 s; west of UTC it is negative.
  return {instant, local_wall - sys_seconds{seconds{since_epoch}}};
}

}  // namespace plot
