// The alarm the paint and timer threads sleep on: when it goes off, moving it from another thread,
// and releasing its sleeper for good.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ui/alarm.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using Clock = Alarm::Clock;

// Generous: only a broken alarm keeps its sleeper this long.
constexpr auto kPatience = 10s;

// A thread sleeping on `alarm` once; the future is ready when it woke.
std::future<void> SleepOn(Alarm& alarm) { return std::async(std::launch::async, [&alarm] { alarm.Wait(); }); }

TEST(Alarm, GoesOffAtOnceForATimeAlreadyPast) {
  Alarm alarm;
  alarm.SetAt(Clock::now() - 1s);
  auto woke = SleepOn(alarm);
  EXPECT_EQ(woke.wait_for(kPatience), std::future_status::ready);
}

TEST(Alarm, GoesOffAtTheClocksEpoch) {
  Alarm alarm;
  alarm.SetAt(Clock::time_point{});
  auto woke = SleepOn(alarm);
  EXPECT_EQ(woke.wait_for(kPatience), std::future_status::ready);
}

TEST(Alarm, GoesOffNotBeforeItsTime) {
  Alarm alarm;
  const auto due = Clock::now() + 30ms;
  alarm.SetAt(due);
  alarm.Wait();
  EXPECT_GE(Clock::now(), due);
}

TEST(Alarm, ALaterTimeReplacesAnEarlierOne) {
  Alarm alarm;
  const auto later = Clock::now() + 60ms;
  alarm.SetAt(Clock::now() + 1ms);
  alarm.SetAt(later);
  alarm.Wait();
  EXPECT_GE(Clock::now(), later);
}

TEST(Alarm, MovedEarlierByAnotherThreadWakesTheSleeperThen) {
  Alarm alarm;
  alarm.SetAt(Clock::now() + 1h);
  auto woke = SleepOn(alarm);
  std::this_thread::sleep_for(20ms);
  const auto due = Clock::now() + 10ms;
  alarm.SetAt(due);
  ASSERT_EQ(woke.wait_for(kPatience), std::future_status::ready);
  EXPECT_GE(Clock::now(), due);
}

TEST(Alarm, SetWhileNobodySleepsWaitsForTheNextSleeper) {
  Alarm alarm;
  alarm.SetAt(Clock::now());
  std::this_thread::sleep_for(10ms);
  auto woke = SleepOn(alarm);
  EXPECT_EQ(woke.wait_for(kPatience), std::future_status::ready);
}

TEST(Alarm, IsUnsetAfterGoingOffUntilReleased) {
  Alarm alarm;
  alarm.SetAt(Clock::now());
  alarm.Wait();
  auto woke = SleepOn(alarm);
  EXPECT_EQ(woke.wait_for(50ms), std::future_status::timeout);
  alarm.Release();
  EXPECT_EQ(woke.wait_for(kPatience), std::future_status::ready);
}

TEST(Alarm, ReleaseEndsEveryLaterWaitAndOutlastsSetAt) {
  Alarm alarm;
  alarm.Release();
  alarm.SetAt(Clock::now() + 1h);
  alarm.Wait();
  auto woke = SleepOn(alarm);
  EXPECT_EQ(woke.wait_for(kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace ui
