/*
 * Calls calculateSignal directly on hand-built models rather than through Update, and compares the
 * alert list it leaves behind. WithHistory supplies prices that already end with the new one,
 * FixedTime sets what FixedClock returns, and Bullish and Bearish spell out the full expected
 * line, colour escapes included. The cases cover the half-unit band around the ten-price mean, the
 * shortest usable history, the capped alert list and NaN.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/model.h"
#include "tests/dashboard/fixed_clock.h"

namespace dashboard {
namespace {

using testing::At;
using testing::FixedClock;
using testing::FixedTime;

std::string Bullish(std::string_view stamp) {
  return "\x1b[32m[" + std::string(stamp) + "] ALPHA: BULLISH MOMENTUM | Target: Upward\x1b[0m";
}
std::string Bearish(std::string_view stamp) {
  return "\x1b[31m[" + std::string(stamp) + "] ALPHA: BEARISH SQUEEZE | Target: Downward\x1b[0m";
}

// A model whose history already ends with the new price, as Update hands it to the detector.
model WithHistory(std::vector<double> prices) {
  model m = StartingModel();
  m.prices = std::move(prices);
  m.signalActive = true;
  return m;
}

TEST(CalculateSignal, ComparesTheNewPriceWithTheMeanOfTheLastTen) {
  struct Case {
    std::string_view name;
    std::vector<double> prices;
    std::vector<std::string> signals;
  };
  const std::vector<double> nine(9, 230.0);
  auto then = [&](double price) {
    auto prices = nine;
    prices.push_back(price);
    return prices;
  };
  // Halves are exact in binary: the ten values sum to 5.0, the mean is 0.5, and the new price 1.0
  // differs by exactly 0.5, so no rounding blurs the edge of the band.
  std::vector<double> exact_half{0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.0};
  std::vector<double> exact_minus_half{1.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.0};
  // Averaging all thirty prices would give about 410 and make 231 look bearish; the last ten
  // average 230.1, so 231 lies 0.9 above and is bullish.
  std::vector<double> older_prices_ignored(20, 500.0);
  older_prices_ignored.insert(older_prices_ignored.end(), nine.begin(), nine.end());
  older_prices_ignored.push_back(231.0);
  const Case cases[] = {
      {"nine prices: too short, whatever the values", {1, 100, 1, 100, 1, 100, 1, 100, 1000}, {}},
      {"231 over nine of 230: bullish", then(231.0), {Bullish("14:30:15.250")}},
      {"230.5 over nine of 230: within the band", then(230.5), {}},
      {"229 over nine of 230: bearish", then(229.0), {Bearish("14:30:15.250")}},
      {"a difference of exactly 0.5 is no alert", exact_half, {}},
      {"a difference of exactly -0.5 is no alert", exact_minus_half, {}},
      {"only the last ten count", older_prices_ignored, {Bullish("14:30:15.250")}},
  };
  FixedTime() = At(14, 30, 15, 250);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model m = WithHistory(c.prices);
    calculateSignal(m, c.prices.back(), FixedClock);
    EXPECT_EQ(m.signals, c.signals);
    EXPECT_EQ(m.prices, c.prices);
  }
}

TEST(CalculateSignal, ShortHistoryDoesNotReadTheClock) {
  // Static so that the lambdas can count without a capture, and reset because a repeated run in
  // the same process would start from the old count.
  static int readings = 0;
  readings = 0;
  model m = WithHistory(std::vector<double>(9, 230.0));
  calculateSignal(m, 230.0, [] {
    ++readings;
    return LocalTime{};
  });
  EXPECT_EQ(readings, 0);

  m = WithHistory(std::vector<double>(10, 230.0));
  calculateSignal(m, 230.0, [] {
    ++readings;
    return LocalTime{};
  });
  EXPECT_EQ(readings, 1) << "the stamp is read before the comparison, alert or not";
}

TEST(CalculateSignal, KeepsTheSixNewestAndDropsAnExactRepeat) {
  model m = WithHistory(std::vector<double>(9, 230.0));
  m.prices.push_back(240.0);
  // The changing second makes each of the seven alerts distinct; with room for six, the one
  // stamped 09:00:01 falls off the front.
  for (int second = 1; second <= 7; ++second) {
    FixedTime() = At(9, 0, second, 0);
    calculateSignal(m, 240.0, FixedClock);
  }
  ASSERT_EQ(m.signals.size(), kAlertCap);
  EXPECT_EQ(m.signals.front(), Bullish("09:00:02.000"));
  EXPECT_EQ(m.signals.back(), Bullish("09:00:07.000"));

  // Same kind, same millisecond: identical to the last line, so it is dropped.
  calculateSignal(m, 240.0, FixedClock);
  EXPECT_EQ(m.signals.size(), kAlertCap);
  EXPECT_EQ(m.signals.front(), Bullish("09:00:02.000"));

  // A different kind at the same millisecond is not a repeat.
  m.prices.back() = 220.0;
  calculateSignal(m, 220.0, FixedClock);
  EXPECT_EQ(m.signals.back(), Bearish("09:00:07.000"));
  EXPECT_EQ(m.signals.front(), Bullish("09:00:03.000"));
}

TEST(CalculateSignal, NotANumberGivesNoAlert) {
  model m = WithHistory(std::vector<double>(10, 230.0));
  // The NaN also spreads into the mean, and ordered comparisons with NaN are false, so neither
  // alert condition can hold.
  m.prices.back() = std::numeric_limits<double>::quiet_NaN();
  calculateSignal(m, m.prices.back(), FixedClock);
  EXPECT_TRUE(m.signals.empty());
}

}  // namespace
}  // namespace dashboard
