// Alerts: the command line's conditions, the crossings Update finds, the panel alone as exact text, and a
// printed chart with its alerts after it.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plot/alerts.h"
#include "plot/model.h"
#include "plot/options.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;
using Lines = std::vector<std::string>;

// Colour is off so that the panels and the chart can be compared as plain text. The order of
// `rules` matters: an AlertLine refers to its rule by its place in this list.
Settings Alerting(std::vector<AlertRule> rules) {
  Settings settings;
  settings.color = false;
  settings.alerts = std::move(rules);
  return settings;
}

// A point a series of values: the i-th at i × 10 ms, from line i.
std::vector<Point> Series(std::initializer_list<std::initializer_list<double>> values) {
  std::vector<Point> points;
  int i = 0;
  for (const auto& point : values) {
    points.push_back(PointAt(std::chrono::milliseconds(10 * ++i), point));
    points.back().line = static_cast<std::uint64_t>(i);
  }
  return points;
}

// Covers an expression alone first, then whole command lines, where a bad expression has to end as
// an Exit instead of Settings.
TEST(Alerts, ConditionsOnTheCommandLine) {
  struct Case {
    std::string_view name;
    std::string_view expression;
    std::optional<AlertRule> expected;
  };
  const Case cases[] = {
      {"above a number", "1>90", AlertRule{"1", true, 90}},
      {"below a negative decimal, blanks around", " cpu < -0.5 ", AlertRule{"cpu", false, -0.5}},
      {"exponent form", "rx>1e6", AlertRule{"rx", true, 1e6}},
      {"no sign", "cpu=90", std::nullopt},
      {"no name", ">90", std::nullopt},
      {"no value", "cpu>", std::nullopt},
      {"not a number", "cpu>high", std::nullopt},
      {"nan is no line", "cpu>nan", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are optionals, so an expected nullopt matches only a refusal to parse, while a
    // parsed rule has to agree in name, direction and value.
    EXPECT_EQ(ParseAlert(c.expression), c.expected);
  }

  // Mixes the two spellings, a separate argument and "=", and gives series 2 before series 1: the
  // rules keep the order of the command line and are not sorted by name.
  const auto parsed = ParseCommandLine({"--alert", "2<1", "--bell", "--alert=1>5"});
  ASSERT_TRUE(std::holds_alternative<Settings>(parsed));
  EXPECT_EQ(std::get<Settings>(parsed).alerts, (std::vector<AlertRule>{{"2", false, 1}, {"1", true, 5}}));
  EXPECT_TRUE(std::get<Settings>(parsed).bell);
  const auto mistake = ParseCommandLine({"--alert", "cpu=9"});
  ASSERT_TRUE(std::holds_alternative<Exit>(mistake));
  // Compares the whole Exit, so the wording of the message, with the offending expression quoted
  // in it, is fixed here too.
  EXPECT_EQ(std::get<Exit>(mistake),
            (Exit{2, "", "kaldorex-plot: --alert: 'cpu=9' is not NAME>VALUE or NAME<VALUE, such as 1>90 (see kaldorex-plot --help)\n"}));
}

TEST(Alerts, ANameIsASeriesNameOrNumber) {
  // The second series has no name and can be reached only by its number: "2" gives index 1, since
  // numbers count from 1 and indexes from 0.
  const std::vector<std::string> names = {"rx", "", "3"};
  struct Case {
    std::string_view name;
    std::string rule;
    std::optional<std::size_t> series;
  };
  // A number need not have a name behind it: "8" gives index 7 although there are three names. The
  // accepted numbers end at 8, so "9" matches nothing, and neither does "0".
  const Case cases[] = {
      {"by name", "rx", 0},        {"by number", "2", 1},         {"a name wins over a number", "3", 2},
      {"number 8", "8", 7},        {"no number 9", "9", std::nullopt}, {"no number 0", "0", std::nullopt},
      {"unknown name", "tx", std::nullopt}, {"names are exact", "RX", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AlertSeries(AlertRule{c.rule, true, 0}, names), c.series);
  }
  // Two of these rules match nothing, "tx" and "cpu"; the first in rule order is the one returned.
  // "1" matches as a number.
  EXPECT_EQ(UnmatchedAlertName({{"1", true, 0}, {"tx", true, 0}, {"cpu", true, 0}}, names), "tx");
  EXPECT_EQ(UnmatchedAlertName({{"1", true, 0}, {"rx", false, 0}}, names), std::nullopt);
}

// A crossing is a change from within to beyond, so the model has to remember for each rule which
// side its series was on, through gaps and from one batch to the next.
TEST(Alerts, OneLineACrossingIntoTheCondition) {
  // The expected line in short: `rule` and `series` are indexes from 0, `last` is the value that
  // crossed and `ms` the time of its point.
  struct Crossing {
    std::size_t rule;
    std::size_t series;
    double last;
    int ms;
  };
  struct Case {
    std::string_view name;
    std::vector<AlertRule> rules;
    std::vector<std::vector<Point>> batches;
    std::vector<Crossing> expected;
  };
  const AlertRule over5{"1", true, 5};
  const AlertRule under0{"2", false, 0};
  // In "both directions at once", the points (6, -1), (6, 2), (1, -1) make both rules cross at 10
  // ms, listed in rule order. Rule 0 stays beyond at 20 ms and adds nothing; rule 1 goes back
  // within at 20 ms and crosses again at 30 ms.
  const Case cases[] = {
      {"crossing above", {over5}, {Series({{1}, {6}})}, {{0, 0, 6, 20}}},
      {"already beyond at the first value is a crossing", {over5}, {Series({{7}})}, {{0, 0, 7, 10}}},
      {"staying beyond is one line", {over5}, {Series({{6}, {7}, {8}})}, {{0, 0, 6, 10}}},
      {"on the line is not beyond", {over5}, {Series({{5}, {5}})}, {}},
      {"crossing back and again", {over5}, {Series({{6}, {4}, {9}})}, {{0, 0, 6, 10}, {0, 0, 9, 30}}},
      {"below", {under0}, {Series({{0, 1}, {0, -1}, {0, -2}, {0, 0}, {0, -3}})}, {{0, 1, -1, 20}, {0, 1, -3, 50}}},
      {"both directions at once", {over5, under0}, {Series({{6, -1}, {6, 2}, {1, -1}})},
       {{0, 0, 6, 10}, {1, 1, -1, 10}, {1, 1, -1, 30}}},
      {"a gap keeps a series beyond", {over5}, {Series({{6}, {kGap}, {7}})}, {{0, 0, 6, 10}}},
      {"a gap keeps a series within", {over5}, {Series({{1}, {kGap}, {1}, {6}})}, {{0, 0, 6, 40}}},
      {"across batches, beyond stays beyond", {over5}, {Series({{6}}), Series({{7}, {1}, {8}})},
       {{0, 0, 6, 10}, {0, 0, 8, 30}}},
      {"a series that never came", {AlertRule{"3", true, 0}}, {Series({{6, 6}})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model m = LiveModel(Alerting(c.rules));
    // The batches go through one model in turn, which is what carries "beyond" from one to the
    // next: after {6}, the batch {7}, {1}, {8} adds a line for 8 at 30 ms but none for 7.
    for (const auto& batch : c.batches) m = Update(std::move(m), BatchAt(1s, batch, 2, 0, 0, 0)).first;
    std::vector<AlertLine> expected;
    for (const Crossing& e : c.expected) {
      // Each batch is read at 1 s on the wall clock; each point arrived at its own time before it.
      expected.push_back({WallAt(std::chrono::milliseconds(e.ms)), e.rule, e.series, e.last});
    }
    EXPECT_EQ(m.alertLines, expected);
  }
}

TEST(AlertPanel, TheLatestCrossingsNewestLastCutToTheWidth) {
  model m = LiveModel(Alerting({{"rx", true, 1500}, {"2", false, 0.5}}));
  // Only the first series is named. Its lines read "rx", while the second rule, written as a
  // number, keeps "2" in its lines.
  m.names = {"rx"};
  EXPECT_EQ(AlertPanel(m, 60), Lines{});
  // Six crossings, one a point, alternate between the two rules, since each point brings the other
  // series back within its limit. The panel shows five lines, so the oldest, rx at 2000 on 10 ms,
  // drops out.
  m = Update(std::move(m), BatchAt(2s, Series({{2000, 1}, {0, 0.25}, {12346, 1}, {1, 0}, {1600, 1}, {1, -2e-6}}), 2, 0, 0, 0)).first;
  EXPECT_EQ(AlertPanel(m, 60), (Lines{
                                   " [15:05:09.020] 2 below 0.5: 0.25",
                                   " [15:05:09.030] rx above 1500: 12.35k",
                                   " [15:05:09.040] 2 below 0.5: 0",
                                   " [15:05:09.050] rx above 1500: 1600",
                                   " [15:05:09.060] 2 below 0.5: -2µ",
                               }));
  // The cut is plain, without an ellipsis: the blank, the 14 characters of the time and another
  // blank leave four of the 20 cells for the text.
  EXPECT_EQ(AlertPanel(m, 20), (Lines{
                                   " [15:05:09.020] 2 be",
                                   " [15:05:09.030] rx a",
                                   " [15:05:09.040] 2 be",
                                   " [15:05:09.050] rx a",
                                   " [15:05:09.060] 2 be",
                               }));
}

TEST(AlertPanel, TheBellRingsOnTheCrossingsOfTheLastMessageOnly) {
  Settings settings = Alerting({{"1", true, 5}});
  settings.bell = true;
  // Two crossings, 6 at 10 ms and 7 at 30 ms, with the 1 between them to bring the series back.
  // The batch ends beyond the limit.
  model m = Update(LiveModel(settings), BatchAt(1s, Series({{6}, {1}, {7}}), 1, 0, 0, 0)).first;
  // Starts with a 1 because the last batch left the series beyond 5; without it the 8 would be no
  // crossing and nothing would ring.
  m = Update(std::move(m), BatchAt(2s, Series({{1}, {8}}), 1, 0, 0, 0)).first;
  // The bell character stands before the new line alone. The lines stay in the order they were
  // found, so the second batch's 20 ms comes after the first batch's 30 ms.
  EXPECT_EQ(AlertPanel(m, 80), (Lines{" [15:05:09.010] 1 above 5: 6", " [15:05:09.030] 1 above 5: 7",
                                      "\a [15:05:09.020] 1 above 5: 8"}));
  // A key is a message as well, and one without crossings: the line stays in the panel but loses
  // its bell.
  m = Update(std::move(m), ui::KeyMsg{"s"}).first;
  EXPECT_EQ(AlertPanel(m, 80).back(), " [15:05:09.020] 1 above 5: 8");
}

TEST(View, APrintedChartListsItsAlertsAfterTheChart) {
  const auto parsed = ParseCommandLine({"--no-color", "--width", "36", "--height", "12", "--alert", "1>2",
                                        "--alert", "2<3", "--bell", "data.csv"});
  ASSERT_TRUE(std::holds_alternative<Settings>(parsed));
  model m = StartingModel(std::get<Settings>(parsed), "data.csv", nullptr);
  // The size comes from the settings that were parsed, 36 by 12, so the chart does not depend on
  // the terminal the test runs in.
  m = Update(std::move(m), ui::WindowSizeMsg{m.settings.width, m.settings.height}).first;
  InputMsg all = BatchAt(1s, Series({{1, 4}, {3, 2}, {2, 5}, {4, 1}}), 2, 8, 0, 4);
  // Marks the end of the input, after which the view is the finished chart with its summary line.
  all.ended = true;
  m = Update(std::move(m), all).first;
  // Series 1 runs 1, 3, 2, 4 and is above 2 at 20 and 40 ms; the 2 between lies on the limit and
  // so counts as back within. Series 2 runs 4, 2, 5, 1 and is below 3 at the same times. No bell
  // character appears, although --bell was given.
  EXPECT_EQ(View(m),
            " data.csv\n"
            " 1: 4 (min 1, mean 2.5, max 4)\n"
            " 2: 1 (min 1, mean 3, max 5)\n"
            "\n"
            " 5 ┤ ╭╮\n"
            " 4 ┼╮││\n"
            " 3 ┤│││\n"
            " 2 ┤╰╯│\n"
            " 1 ┼╯ ╰\n"
            "   1\n"
            " [15:05:09.020] 1 above 2: 3\n"
            " [15:05:09.020] 2 below 3: 2\n"
            " [15:05:09.040] 1 above 2: 4\n"
            " [15:05:09.040] 2 below 3: 1\n"
            "\n"
            " 8 values read, 0 skipped");
}

}  // namespace
}  // namespace plot
