#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "plot/model.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;

// Runs the read command as the loop would: its messages, in order, until it returns. `room` is how many the
// loop takes before the run ends (send says so from then on).
std::vector<Msg> RunReads(const std::optional<Command>& cmd, std::size_t room = 100) {
  std::vector<Msg> sent;
  const auto* stream = cmd ? std::get_if<Command::Stream>(&cmd->Which()) : nullptr;
  if (stream == nullptr) {
    ADD_FAILURE() << "not a read command";
    return sent;
  }
  stream->work(
      [&](Msg msg) {
        if (sent.size() == room) return false;
        sent.push_back(std::move(msg));
        return true;
      },
      std::stop_token{});
  return sent;
}

TEST(Update, BatchesKeepTheirPointsAndCounts) {
  model m = LiveModel({}, 60, 14);
  auto [after_first, cmd] = Update(m, BatchAt(100ms, {PointAt(50ms, {1}), PointAt(100ms, {2, 20})}, 2, 3, 1, 3));
  EXPECT_FALSE(cmd.has_value()) << "the read started by Init goes on by itself";
  EXPECT_EQ(after_first.input, InputState::Reading);
  EXPECT_EQ(after_first.data.history.Size(), 2u);
  EXPECT_EQ(after_first.data.history.At(1), PointAt(100ms, {2, 20}));
  EXPECT_EQ(after_first.data.series, 2u);
  EXPECT_EQ(after_first.numbers, 3u);
  EXPECT_EQ(after_first.skipped, 1u);
  EXPECT_EQ(after_first.lines, 3u);
  EXPECT_EQ(after_first.lastValue, WallAt(100ms));

  // A line with one number after two: the series count stays, the missing one is a gap.
  const model after_second = Update(after_first, BatchAt(200ms, {PointAt(200ms, {3})}, 1, 4, 1, 4)).first;
  EXPECT_EQ(after_second.data.series, 2u);
  EXPECT_TRUE(std::isnan(after_second.data.history.At(2).values[1]));
}

// Init starts one read that hands over every batch of the source in order, and stops at the input's end,
// at a stop, and when the run ends, without asking the source once more.
TEST(Update, TheReadHandsOverEachBatchUntilTheInputTheStopOrTheRunEnds) {
  InputMsg last = BatchAt(300ms, {PointAt(300ms, {3})}, 1, 3, 0, 3);
  last.ended = true;
  const std::vector<InputMsg> batches = {BatchAt(100ms, {PointAt(100ms, {1})}, 1, 1, 0, 1),
                                         BatchAt(200ms, {PointAt(200ms, {2})}, 1, 2, 0, 2), last};
  struct Case {
    std::string_view name;
    std::size_t scripted;  // batches the source has before it reports a stop
    bool ends;             // the last of them is the input's end
    std::size_t room;      // messages the loop takes before the run ends
    std::size_t sent;
    int calls;
  };
  const Case cases[] = {
      {"the input ends", 3, true, 100, 3, 3},
      {"a stop", 2, false, 100, 2, 3},
      {"the run ends", 3, true, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<ScriptedSource>();
    source->script.assign(batches.begin(), batches.begin() + static_cast<std::ptrdiff_t>(c.scripted));
    const model m = LiveModel({}, 60, 14, source);
    const std::vector<Msg> sent = RunReads(Init(m), c.room);
    ASSERT_EQ(sent.size(), c.sent);
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(std::get<InputMsg>(sent[i]), batches[i]);
    EXPECT_EQ(source->calls, c.calls);
  }
}

TEST(Update, AQuietMessageMovesTheClockOnly) {
  const model reading = After(LiveModel({}), {BatchAt(100ms, {PointAt(100ms, {5})}, 1, 1, 0, 1)});
  auto [quiet, cmd] = Update(reading, BatchAt(1100ms, {}, 1, 1, 0, 1));
  EXPECT_EQ(quiet.now, WallAt(1100ms));
  EXPECT_EQ(quiet.lastValue, WallAt(100ms)) << "no value came";
  EXPECT_EQ(quiet.data, reading.data);
  EXPECT_EQ(quiet.input, InputState::Reading);
  EXPECT_FALSE(cmd.has_value()) << "the read goes on by itself";

  const model waiting = Update(LiveModel({}), BatchAt(1000ms, {}, 0, 0, 2, 2)).first;
  EXPECT_EQ(waiting.input, InputState::Waiting) << "lines without numbers give no value";
  EXPECT_EQ(waiting.skipped, 2u);
}

// Messages of one line each at `arrivals` (after the start), a quiet one 990 ms after each, in time order;
// the rate after each message.
std::vector<std::optional<double>> RatesOf(std::initializer_list<std::chrono::milliseconds> arrivals) {
  std::vector<std::pair<std::chrono::milliseconds, bool>> messages;  // when, and whether a line came
  for (const auto at : arrivals) messages.push_back({at, true}), messages.push_back({at + 990ms, false});
  std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  model m = LiveModel({});
  std::uint64_t lines = 0;
  std::vector<std::optional<double>> rates;
  for (const auto& [at, line] : messages) {
    if (line) ++lines;
    m = Update(std::move(m), BatchAt(at, line ? std::vector<Point>{PointAt(at, {1})} : std::vector<Point>{}, 1,
                                     lines, 0, lines)).first;
    rates.push_back(m.linesPerSecond);
  }
  return rates;
}

TEST(Update, TheLineRateOfASteadySourceIsSteady) {
  struct Case {
    std::string_view name;
    std::initializer_list<std::chrono::milliseconds> arrivals;
    double rate;
    double within;
  };
  const Case cases[] = {
      {"a line a second, quiet messages between",
       {300ms, 1300ms, 2300ms, 3300ms, 4300ms, 5300ms, 6300ms, 7300ms, 8300ms, 9300ms}, 1, 1e-9},
      {"a line a second, each up to 40 ms late",
       {0ms, 1040ms, 2010ms, 3035ms, 4000ms, 5025ms, 6040ms, 7005ms, 8030ms, 9000ms, 10040ms}, 1, 0.04},
      {"a line every 400 ms", {100ms, 500ms, 900ms, 1300ms, 1700ms, 2100ms, 2500ms, 2900ms, 3300ms}, 2.5, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::optional<double>> rates = RatesOf(c.arrivals);
    EXPECT_FALSE(rates.front().has_value()) << "one arrival measures nothing";
    // From the second arrival on, the figure is the source's rate after every message, quiet or not.
    for (std::size_t i = 2; i < rates.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(rates[i].has_value());
      EXPECT_NEAR(*rates[i], c.rate, c.within);
    }
  }
}

TEST(Update, TheLineRateIsTheAverageOverTheLastFewSeconds) {
  model m = LiveModel({});
  std::uint64_t lines = 0;
  const auto lines_at = [&](std::chrono::milliseconds at, std::uint64_t more) {
    lines += more;
    m = Update(std::move(m), BatchAt(at, {PointAt(at, {1})}, 1, lines, 0, lines)).first;
  };
  // 100 lines a second in batches of 10, for 10 s.
  for (auto at = 0ms; at <= 10s; at += 100ms) lines_at(at, 10);
  ASSERT_TRUE(m.linesPerSecond.has_value());
  EXPECT_DOUBLE_EQ(*m.linesPerSecond, 100);
  // Then 10 a second: a second later the average still holds most of the faster seconds.
  for (auto at = 10100ms; at <= 11s; at += 100ms) lines_at(at, 1);
  EXPECT_DOUBLE_EQ(*m.linesPerSecond, (400.0 + 10) / 5) << "4 s at 100 a second and 1 s at 10";
  for (auto at = 11100ms; at <= 20s; at += 100ms) lines_at(at, 1);
  EXPECT_DOUBLE_EQ(*m.linesPerSecond, 10);

  // A firehose: a batch every millisecond. The figure is as exact while the arrivals kept stay few.
  for (auto at = 20001ms; at <= 30s; at += 1ms) lines_at(at, 1000);
  EXPECT_DOUBLE_EQ(*m.linesPerSecond, 1'000'000);
  EXPECT_LE(m.lineCounts.size(), 110u) << "about one arrival kept for each 50 ms of the last 5 s";

  // A quiet message neither adds an arrival nor moves the figure; the footer hides it once the input stalls.
  const model quiet = Update(m, BatchAt(31s, {}, 1, lines, 0, lines)).first;
  EXPECT_EQ(quiet.lineCounts, m.lineCounts);
  EXPECT_EQ(quiet.linesPerSecond, m.linesPerSecond);
}

TEST(Update, TheHistoryKeepsTheLatestPointsUpToItsCap) {
  std::vector<Point> points;
  for (std::size_t i = 0; i < kHistoryCap + 5; ++i) points.push_back(PointAt(std::chrono::milliseconds(i), {double(i)}));
  const model m = After(LiveModel({}), {BatchAt(10s, std::vector<Point>(points.begin(), points.begin() + 10), 1, 10, 0, 10),
                                        BatchAt(20s, std::vector<Point>(points.begin() + 10, points.end()), 1, 0, 0, 0)});
  ASSERT_EQ(m.data.history.Size(), kHistoryCap);
  EXPECT_EQ(m.data.history.At(0).values[0], 5);
  EXPECT_EQ(m.data.history.At(kHistoryCap - 1).values[0], double(kHistoryCap + 4));
}

TEST(Update, TheEndOfInputStopsReading) {
  struct Case {
    std::string_view name;
    std::string error;
    InputState state;
  };
  const Case cases[] = {{"end of file", "", InputState::Ended}, {"read error", "Input/output error", InputState::Failed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputMsg last = BatchAt(300ms, {PointAt(300ms, {7})}, 1, 1, 0, 1);
    last.ended = true;
    last.error = c.error;
    auto [ended, cmd] = Update(LiveModel({}), last);
    EXPECT_EQ(ended.input, c.state);
    EXPECT_EQ(ended.error, c.error);
    EXPECT_EQ(ended.data.history.Size(), 1u) << "the last line's value is kept";
    EXPECT_FALSE(cmd.has_value()) << "nothing more is read";
    EXPECT_TRUE(Update(ended, ui::KeyMsg{"q"}).second->IsQuit()) << "q still quits";
  }
}

TEST(Update, KeysQuitPauseAndSwitchTheRateView) {
  const model reading = After(LiveModel({}), {BatchAt(100ms, {PointAt(100ms, {1})}, 1, 1, 0, 1)});
  struct Case {
    std::string_view name;
    std::string_view key;
    bool quits;
  };
  const Case cases[] = {{"q", "q", true}, {"esc", "esc", true}, {"upper-case Q", "Q", false},
                        {"ctrl+c", "ctrl+c", false}, {"alt+q", "alt+q", false}, {"x", "x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [after, cmd] = Update(reading, ui::KeyMsg{std::string(c.key)});
    EXPECT_EQ(cmd.has_value() && cmd->IsQuit(), c.quits);
    EXPECT_EQ(cmd.has_value(), c.quits) << "keys start no read: one read is already running";
    EXPECT_EQ(after, reading);
  }

  const model rate = Update(reading, ui::KeyMsg{"r"}).first;
  EXPECT_TRUE(rate.rate);
  EXPECT_FALSE(Update(rate, ui::KeyMsg{"r"}).first.rate);
  Settings rate_settings;
  rate_settings.rate = true;
  EXPECT_TRUE(LiveModel(rate_settings).rate) << "--rate starts in the rate view";
}

TEST(Update, SShowsAndHidesTheStatistics) {
  const model reading = After(LiveModel({}), {BatchAt(100ms, {PointAt(100ms, {1})}, 1, 1, 0, 1)});
  EXPECT_FALSE(reading.stats) << "the live screen starts without them";
  auto [shown, cmd] = Update(reading, ui::KeyMsg{"s"});
  EXPECT_TRUE(shown.stats);
  EXPECT_FALSE(cmd.has_value());
  EXPECT_FALSE(Update(shown, ui::KeyMsg{"s"}).first.stats);

  Settings settings;
  settings.stats = true;
  EXPECT_TRUE(LiveModel(settings).stats) << "--stats starts with them";
  EXPECT_TRUE(StartingModel({}, "data.txt", nullptr).stats) << "a printed chart always has them";
}

TEST(Update, PauseFreezesTheShownDataWhileReadingGoesOn) {
  const model reading = After(LiveModel({}), {BatchAt(100ms, {PointAt(100ms, {1})}, 1, 1, 0, 1)});
  const model paused = Update(reading, ui::KeyMsg{"p"}).first;
  ASSERT_TRUE(paused.paused.has_value());
  EXPECT_EQ(*paused.paused, reading.data);

  auto [still_paused, cmd] = Update(paused, BatchAt(200ms, {PointAt(200ms, {2, 3})}, 2, 3, 0, 2));
  EXPECT_FALSE(cmd.has_value()) << "the read goes on by itself";
  EXPECT_EQ(still_paused.data.history.Size(), 2u);
  EXPECT_EQ(still_paused.numbers, 3u);
  EXPECT_EQ(*still_paused.paused, reading.data) << "the shown data stays as it was";

  const model resumed = Update(still_paused, ui::KeyMsg{"p"}).first;
  EXPECT_FALSE(resumed.paused.has_value());
  EXPECT_EQ(resumed.data, still_paused.data) << "resuming shows the present";
}

TEST(Update, WithoutALiveSourceNothingIsRead) {
  model m = StartingModel({}, "data.txt", nullptr);
  EXPECT_FALSE(m.live);
  EXPECT_FALSE(Init(m).has_value());
  EXPECT_FALSE(Update(m, BatchAt(1s, {PointAt(1s, {1})}, 1, 1, 0, 1)).second.has_value());
  m = Update(std::move(m), ui::WindowSizeMsg{100, 30}).first;
  EXPECT_EQ(m.width, 100);
  EXPECT_EQ(m.height, 30);
}

}  // namespace
}  // namespace plot
