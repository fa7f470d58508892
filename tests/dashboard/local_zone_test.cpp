// The local zone's offset, looked up once a second, gives the stamps the C library gives for every reading,
// in zones offset by a fraction of an hour and across daylight-saving changes. The zones are set by POSIX
// rules in TZ, which the C library reads without the time-zone database.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "dashboard/clock.h"

namespace dashboard {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Sets TZ for the life of the object, then puts back what was there.
class ZoneForTest {
 public:
  explicit ZoneForTest(const char* rule) {
    if (const char* before = std::getenv("TZ")) before_ = before;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~ZoneForTest() {
    if (before_) {
      setenv("TZ", before_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;

 private:
  std::optional<std::string> before_;
};

system_clock::time_point Utc(year_month_day day, hours h, minutes m, seconds s, milliseconds ms) {
  return time_point_cast<system_clock::duration>(sys_days{day} + h + m + s + ms);
}

TEST(LocalZone, StampsAsTheCLibraryAcrossOffsetChanges) {
  struct Case {
    std::string_view name;
    const char* zone;
    system_clock::time_point change;  // the first instant of the new offset (or any instant, for none)
    std::string_view before;          // the stamp one quarter of a second before it
    std::string_view at;              // the stamp at it
  };
  const Case cases[] = {
      {"Asia/Kolkata, half an hour off the hour", "IST-5:30", Utc(2026y / 12 / 15, 9h, 30min, 0s, 0ms),
       "14:59:59.750", "15:00:00.000"},
      {"Europe/Berlin, summer time begins", "CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026y / 3 / 29, 1h, 0min, 0s, 0ms),
       "01:59:59.750", "03:00:00.000"},
      {"Europe/Berlin, summer time ends", "CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026y / 10 / 25, 1h, 0min, 0s, 0ms),
       "02:59:59.750", "02:00:00.000"},
      {"America/St_Johns, summer time begins half an hour off", "NST3:30NDT,M3.2.0,M11.1.0",
       Utc(2026y / 3 / 8, 5h, 30min, 0s, 0ms), "01:59:59.750", "03:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZoneForTest zone(c.zone);
    LocalZone reused;
    EXPECT_EQ(ClockStamp(reused.At(c.change - 250ms)), c.before);
    EXPECT_EQ(ClockStamp(reused.At(c.change)), c.at);
    // Readings every 50 ms for four seconds around the change, through one zone as the clock reads them,
    // stamp as a zone that has seen no reading before stamps them.
    for (auto at = c.change - 2s; at < c.change + 2s; at += 50ms) {
      SCOPED_TRACE(ClockStamp(LocalZone().At(at)));
      EXPECT_EQ(ClockStamp(reused.At(at)), ClockStamp(LocalZone().At(at)));
      EXPECT_EQ(reused.At(at), LocalZone().At(at));
    }
  }
}

}  // namespace
}  // namespace dashboard
