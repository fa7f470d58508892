/*
 * Drives the model through Update one message at a time and checks the model and command that come
 * back. Apply feeds any message with the hand-set clock; Tick and Key build on it and keep just
 * the model, so a scheduled timer is never run and ticks happen when a test sends them. FixedTime
 * is shared by the whole process and holds its value until set again, so tests that check a time
 * set it first. The feed tests instead inspect the commands from Init, Update and doTick.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/model.h"
#include "tests/dashboard/fixed_clock.h"

namespace dashboard {

// Failures show the model's fields rather than its bytes (found by GoogleTest in the model's namespace).
void PrintTo(const model& m, std::ostream* out) {
  *out << "{width " << m.width << ", height " << m.height << ", prices " << ::testing::PrintToString(m.prices)
       << ", pnl " << m.pnl << ", symbol " << m.symbol << ", lastTick " << ClockStamp(m.lastTick) << " (UTC"
       << m.lastTick.utcOffset.count() << "s), viewMode " << m.viewMode << ", signalActive " << m.signalActive
       << ", signals " << ::testing::PrintToString(m.signals) << "}";
}

namespace {

using namespace std::chrono_literals;
using testing::At;
using testing::FixedClock;
using testing::FixedTime;

// Takes the model by value, so a caller can pass a copy and still compare the result with its own
// untouched model.
std::pair<model, std::optional<Command>> Apply(model m, const Msg& msg) {
  return Update(std::move(m), msg, FixedClock);
}

model Tick(model m, double change) { return Apply(std::move(m), tickMsg{change}).first; }

model Key(model m, std::string name) { return Apply(std::move(m), ui::KeyMsg{std::move(name)}).first; }

TEST(StartingModel, HoldsOnePriceAndNothingElse) {
  const model m = StartingModel();
  EXPECT_EQ(m.prices, std::vector<double>{230.0});
  EXPECT_EQ(m.symbol, "BTC/USDT");
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(m.height, 0);
  EXPECT_EQ(m.pnl, 0.0);
  EXPECT_EQ(m.lastTick, LocalTime{});
  EXPECT_FALSE(m.viewMode);
  EXPECT_FALSE(m.signalActive);
  EXPECT_TRUE(m.signals.empty());
}

TEST(Feed, InitAndEveryTickScheduleOneTickAHundredMillisecondsAhead) {
  const auto first = Init();
  ASSERT_TRUE(first.has_value());
  const auto* firstTimer = std::get_if<Command::Timer>(&first->Which());
  ASSERT_NE(firstTimer, nullptr) << "a timer";
  EXPECT_EQ(firstTimer->delay, 100ms);

  const auto [m, next] = Apply(StartingModel(), tickMsg{0.1});
  ASSERT_TRUE(next.has_value());
  const auto* nextTimer = std::get_if<Command::Timer>(&next->Which());
  ASSERT_NE(nextTimer, nullptr) << "a timer";
  EXPECT_EQ(nextTimer->delay, 100ms);
}

TEST(Feed, TickCommandYieldsChangesDrawnAsScaledNormalVariates) {
  // 4 000 draws: the mean of N(0, 0.8²) lies within ±0.05 and the deviation within 0.75…0.85 with
  // overwhelming probability; a missing scale, a uniform source or a constant would not.
  constexpr int kDraws = 4000;
  double sum = 0, sum_of_squares = 0;
  for (int i = 0; i < kDraws; ++i) {
    // Calling the timer's function by hand yields its message at once, without waiting out the 100
    // ms delay for each draw.
    const Msg msg = std::get<Command::Timer>(doTick().Which()).fire(std::chrono::system_clock::now());
    const double change = std::get<tickMsg>(msg).change;
    sum += change;
    sum_of_squares += change * change;
  }
  const double mean = sum / kDraws;
  // The deviation is the root of the mean square less the squared mean. For 4 000 draws at 0.8 the
  // standard error of the mean is about 0.013, so the 0.05 bound above is roughly four of them;
  // unscaled draws would give a deviation near 1.0.
  const double deviation = std::sqrt(sum_of_squares / kDraws - mean * mean);
  EXPECT_NEAR(mean, 0.0, 0.05);
  EXPECT_NEAR(deviation, 0.8, 0.05);
}

TEST(Update, TicksAppendTrimAndAccumulate) {
  FixedTime() = At(10, 0, 0, 0);
  model m = StartingModel();
  m = Tick(std::move(m), 0.5);
  EXPECT_EQ(m.prices, (std::vector<double>{230.0, 230.5}));
  // PnL moves by ten times the change: 0.5 adds 5.0, then -0.2 takes off 2.0 and leaves 3.0.
  EXPECT_EQ(m.pnl, 5.0);
  m = Tick(std::move(m), -0.2);
  EXPECT_EQ(m.prices, (std::vector<double>{230.0, 230.5, 230.5 - 0.2}));
  EXPECT_DOUBLE_EQ(m.pnl, 3.0);
  EXPECT_EQ(m.lastTick, At(10, 0, 0, 0));

  // After k ticks the history holds min(1 + k, 120) prices; at tick 120 the starting price leaves.
  for (int k = 3; k <= 125; ++k) {
    m = Tick(std::move(m), static_cast<double>(k));
    ASSERT_EQ(m.prices.size(), std::min<std::size_t>(1 + k, kHistoryCap)) << "after tick " << k;
  }
  // Repeats the additions in the same order as the ticks, so both sides round alike and exact
  // equality can be asked for.
  double expected_newest = 230.0 + 0.5 - 0.2;
  for (int k = 3; k <= 125; ++k) expected_newest += k;
  EXPECT_EQ(m.prices.back(), expected_newest);
  EXPECT_NE(m.prices.front(), 230.0);
}

// One starting price plus 119 ticks fills the 120 places without dropping anything. The next tick
// pushes 230 out, leaving 231 at the front and 230 + 120 = 350 at the back.
TEST(Update, StartingPriceLeavesAtTheHundredAndTwentiethTick) {
  model m = StartingModel();
  for (int k = 1; k <= 119; ++k) m = Tick(std::move(m), 1.0);
  EXPECT_EQ(m.prices.front(), 230.0);
  m = Tick(std::move(m), 1.0);
  ASSERT_EQ(m.prices.size(), 120u);
  EXPECT_EQ(m.prices.front(), 231.0);
  EXPECT_EQ(m.prices.back(), 350.0);
}

TEST(Update, PnlIsAccumulatedTickByTickNotRecomputedFromPrice) {
  model m = StartingModel();
  // A PnL that does not match the price tells the two methods apart: accumulating gives -12.5 +
  // 7.0 = -5.5, while recomputing from the fall of 1.25 would give -12.5.
  m.pnl = 7.0;
  m = Tick(std::move(m), -1.25);
  EXPECT_EQ(m.pnl, -12.5 + 7.0);
  EXPECT_EQ(m.prices.back(), 228.75);
}

TEST(Update, TickRecordsTheTimeItIsHandled) {
  FixedTime() = At(12, 34, 56, 789);
  const model m = Tick(StartingModel(), 0.0);
  EXPECT_EQ(m.lastTick, At(12, 34, 56, 789));
}

TEST(Update, SizeMessagesAreStoredAsTheyCome) {
  struct Case {
    std::string_view name;
    ui::WindowSizeMsg size;
  };
  const Case cases[] = {
      {"typical", {80, 24}}, {"zero by zero", {0, 0}}, {"large", {500, 200}}, {"negative", {-1, -7}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model before = StartingModel();
    // A value unlike the starting one, so that a size message that reset the model would be
    // noticed.
    before.pnl = 1.5;
    auto [after, command] = Apply(before, c.size);
    EXPECT_FALSE(command.has_value());
    EXPECT_EQ(after.width, c.size.width);
    EXPECT_EQ(after.height, c.size.height);
    // With the two expected changes undone, comparing whole models shows that no other compared
    // field moved.
    after.width = before.width;
    after.height = before.height;
    EXPECT_EQ(after, before);
  }
}

TEST(Update, KeysActOnlyByTheirExactNames) {
  enum class Effect { Nothing, Quit, Analysis, Theme };
  struct Case {
    std::string_view name;
    Effect effect;
  };
  const Case cases[] = {
      {"q", Effect::Quit},          {"esc", Effect::Quit},       {"s", Effect::Analysis},
      {"v", Effect::Theme},         {"Q", Effect::Nothing},      {"S", Effect::Nothing},
      {"V", Effect::Nothing},       {"alt+q", Effect::Nothing},  {"alt+esc", Effect::Nothing},
      {"alt+s", Effect::Nothing},   {"alt+v", Effect::Nothing},  {"ctrl+q", Effect::Nothing},
      {"ctrl+s", Effect::Nothing},  {"ctrl+v", Effect::Nothing}, {"ctrl+c", Effect::Nothing},
      {"enter", Effect::Nothing},   {"up", Effect::Nothing},     {"f1", Effect::Nothing},
      {"qs", Effect::Nothing},      {"q ", Effect::Nothing},     {"", Effect::Nothing},
  };
  model before = StartingModel();
  before.width = 80;
  before.height = 24;
  // A non-empty list makes clearing visible: "s" must empty it, and the other keys must leave it
  // alone.
  before.signals = {"older alert"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [after, command] = Apply(before, ui::KeyMsg{std::string(c.name)});
    EXPECT_EQ(command.has_value() && command->IsQuit(), c.effect == Effect::Quit);
    // Together with the line above, this requires quit keys to return a quit command and the
    // remaining keys to return no command at all.
    EXPECT_EQ(command.has_value(), c.effect == Effect::Quit);
    EXPECT_EQ(after.signalActive, c.effect == Effect::Analysis);
    EXPECT_EQ(after.signals.empty(), c.effect == Effect::Analysis);
    EXPECT_EQ(after.viewMode, c.effect == Effect::Theme);
    after.signalActive = before.signalActive;
    after.signals = before.signals;
    after.viewMode = before.viewMode;
    EXPECT_EQ(after, before);
  }
}

// Starts with alerts both before switching on and before switching off, since each direction must
// clear the list.
TEST(Update, EveryAnalysisSwitchEmptiesTheAlertList) {
  model m = StartingModel();
  m.signals = {"a", "b"};
  m = Key(std::move(m), "s");
  EXPECT_TRUE(m.signalActive);
  EXPECT_TRUE(m.signals.empty());
  m.signals = {"c"};
  m = Key(std::move(m), "s");
  EXPECT_FALSE(m.signalActive);
  EXPECT_TRUE(m.signals.empty());
}

TEST(Update, ThemeFlipsBackAndForth) {
  model m = StartingModel();
  m = Key(std::move(m), "v");
  EXPECT_TRUE(m.viewMode);
  m = Key(std::move(m), "v");
  EXPECT_FALSE(m.viewMode);
}

TEST(Update, KeysNeverMovePricesOrTheTickClock) {
  FixedTime() = At(8, 0, 0, 0);
  model m = Tick(StartingModel(), 1.0);
  const auto prices = m.prices;
  const auto last_tick = m.lastTick;
  // Moving the clock on an hour after the tick exposes a key that stamps lastTick: the expected
  // time is still 08:00.
  FixedTime() = At(9, 0, 0, 0);
  for (const char* name : {"s", "v", "x", "ctrl+c", "s", "v", "q"}) m = Key(std::move(m), name);
  EXPECT_EQ(m.prices, prices);
  EXPECT_EQ(m.lastTick, last_tick);
  EXPECT_EQ(m.pnl, 10.0);
}

TEST(Update, DetectorRunsOnlyWhileAnalysisIsOnAndAfterTheTrim) {
  FixedTime() = At(11, 11, 11, 111);
  model off = StartingModel();
  for (int i = 0; i < 9; ++i) off = Tick(std::move(off), 0.0);
  // The last ten prices are now nine of 230 and one of 235, with a mean of 230.5. The 4.5
  // difference would raise an alert if analysis were on, so the empty list is due to the switch.
  off = Tick(std::move(off), 5.0);
  EXPECT_TRUE(off.signals.empty());

  // A full history: the detector must read the trimmed history, whose last ten end with the new price.
  model on = StartingModel();
  // These ticks overfill the 120-price history while analysis is off. The single tick after the
  // switch then gives 231 against a mean of 230.1, a 0.9 difference and therefore exactly one
  // bullish alert.
  for (int i = 0; i < 130; ++i) on = Tick(std::move(on), 0.0);
  on = Key(std::move(on), "s");
  on = Tick(std::move(on), 1.0);
  ASSERT_EQ(on.signals.size(), 1u);
  EXPECT_EQ(on.signals[0], "\x1b[32m[11:11:11.111] ALPHA: BULLISH MOMENTUM | Target: Upward\x1b[0m");
  EXPECT_EQ(on.prices.size(), 120u);
}

}  // namespace
}  // namespace dashboard
