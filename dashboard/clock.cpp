#include "dashboard/clock.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace dashboard {
namespace {

// Writes `value` (0 <= value < 10^width) as `width` zero-padded decimal digits at `at`.
void WriteDigits(std::string& text, std::size_t at, std::size_t width, std::int64_t value) {
  for (std::size_t i = width; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
}

}  // namespace

LocalTime LocalZone::At(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const std::time_t seconds_since_epoch = system_clock::to_time_t(instant);
  if (second_ == seconds_since_epoch) return {instant, utcOffset_};
  // localtime_r rather than std::localtime: besides sharing one buffer across the process, the latter looks
  // the zone up again on every call (in glibc a getenv and a stat of /etc/localtime). The zone is read
  // once, on the first call.
  std::tm local{};
  if (std::tm converted{}; localtime_r(&seconds_since_epoch, &converted)) local = converted;
  const sys_seconds local_wall =
      sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
               day{static_cast<unsigned>(local.tm_mday)}} +
      hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
  second_ = seconds_since_epoch;
  utcOffset_ = local_wall - sys_seconds{seconds{seconds_since_epoch}};
  return {instant, utcOffset_};
}

LocalTime LocalNow() {
  thread_local LocalZone zone;
  return zone.At(std::chrono::system_clock::now());
}

std::string ClockStamp(const LocalTime& time) {
  using namespace std::chrono;
  const auto local = floor<milliseconds>(time.instant) + time.utcOffset;
  const hh_mm_ss of_day{local - floor<days>(local)};
  // Written by hand rather than with snprintf: the stamp is made on every tick and every screen, and
  // each field is a small non-negative number of fixed width.
  std::string stamp = "00:00:00.000";
  WriteDigits(stamp, 0, 2, of_day.hours().count());
  WriteDigits(stamp, 3, 2, of_day.minutes().count());
  WriteDigits(stamp, 6, 2, of_day.seconds().count());
  WriteDigits(stamp, 9, 3, of_day.subseconds().count());
  return stamp;
}

}  // namespace dashboard
