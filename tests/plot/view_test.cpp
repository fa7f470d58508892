/*
 * Checks the text screen that View makes of a model, mostly as one exact string from header to
 * footer. A test fills Settings, builds a model, feeds it batches, sizes or keys through After and
 * Update, and compares View's result with text put together by the helpers here. Bold and InColour
 * build the styled header, ChartOf the chart, and Below the rows down to the footer. Below counts
 * on a 15-row terminal, so the last test, which sets its own size, spells out its whole screen.
 * Arrival times and totals carry on from batch to batch, because line rates come from their
 * differences.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "plot/model.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;

// The footer's key hints on a wide terminal, not paused and showing values. Tests that pause, show
// rates, turn colour off or narrow the terminal spell out their own.
constexpr std::string_view kKeys = " \x1b[7m Q \x1b[0m Quit | \x1b[7m P \x1b[0m Pause | \x1b[7m R \x1b[0m Rate | ";

std::string Bold(std::string_view text) { return "\x1b[1m" + std::string(text) + "\x1b[0m"; }
// `code` must be 0 to 255, since the cast to 8 bits would silently wrap a larger one. The reset at
// the end keeps the colour from running on into the text that follows.
std::string InColour(int code, std::string_view text) {
  return chart::AnsiColor{static_cast<std::uint8_t>(code)}.String() + std::string(text) + "\x1b[0m";
}

// Points 1, 2, ... 10 ms apart, of one value each from `values`.
std::vector<Point> Points(std::initializer_list<double> values) {
  std::vector<Point> points;
  // The size is read before the new point goes in, so the first is at 10 * (0 + 1) = 10 ms and the
  // second at 20 ms.
  for (const double value : values) points.push_back(PointAt(std::chrono::milliseconds(10 * (points.size() + 1)), {value}));
  return points;
}

// The lines between a chart (or the line standing for it) and the footer, which is the last of the
// terminal's 15 rows: the header, a blank line, the chart, its time axis (blank: the points here all came
// within a second), blank lines, the footer.
std::string Below(std::string_view chart_text) {
  const auto lines = std::count(chart_text.begin(), chart_text.end(), '\n') + 1;
  // The extra newline ends the chart's last line. A 10-line chart gives 15 - 3 - 10 + 1 = 3
  // newlines, a one-line message 12. More than 13 lines would go below zero, which the cast turns
  // into a huge length.
  return std::string(static_cast<std::size_t>(15 - 3 - lines + 1), '\n');
}

// The chart the view is expected to draw: `data` in colours `colours` on an axis from `low` to `high` in
// `steps` row steps, labelled `labels` (top row first, a "|" between two rows), `width` points (0: one a
// value).
std::string ChartOf(const std::vector<std::vector<double>>& data, std::vector<chart::AnsiColor> colours, double low,
                    double high, std::int64_t steps, std::string_view labels, std::int64_t width = 0) {
  // Starts with one row so that text before the first "|" has a place. "5||4||3||2||1" has 8 bars
  // and so makes 9 rows, four of them empty, as many as an axis of 8 steps has.
  std::vector<std::string> rows(1);
  for (const char c : labels) {
    if (c == '|') {
      rows.emplace_back();
    } else {
      rows.back() += c;
    }
  }
  // Draws with the chart library itself, so a comparison with this pins the data, range, height,
  // labels, width and colours View picks, not the glyphs. The charts spelled out in other tests
  // pin those.
  return chart::PlotMany(data, {chart::AxisRange(low, high), chart::Height(steps), chart::RowLabels(rows),
                                chart::Width(width), chart::SeriesColors(std::move(colours))});
}

TEST(View, OneSeriesLive) {
  Settings settings;
  settings.unit = "ms";
  // The batch's last numbers are series, values, skipped lines and lines in all: 5 values and 2
  // skipped make 7 lines. The footer's time follows the batch's 1500 ms, not the last point's 50
  // ms.
  const model m = After(LiveModel(settings), {BatchAt(1500ms, Points({3, 1, 4, 1, 5}), 1, 5, 2, 7)});
  EXPECT_EQ(View(m), " " + Bold("standard input") + "   " + InColour(33, "1: 5 ms") + "\n\n" +
                         ChartOf({{3, 1, 4, 1, 5}}, {{33}}, 1, 5, 8, "5||4||3||2||1") +
                         Below(ChartOf({{3, 1, 4, 1, 5}}, {{33}}, 1, 5, 8, "5||4||3||2||1")) + std::string(kKeys) +
                         "5 read, 2 skipped | last 15:05:10")
      << "one arrival of lines gives no line rate yet";
}

TEST(View, SeveralSeriesEachInItsColour) {
  Settings settings;
  settings.title = "eth0 rx/tx";
  // The second row gives its third value as kGap and the third row has just two values. Both must
  // reach the chart as gaps, hence {0.5, kGap, kGap} below.
  std::vector<Point> points = {PointAt(10ms, {1, -2, 0.5}), PointAt(20ms, {2, -1.25, kGap}), PointAt(30ms, {1.5, 3})};
  const model m = After(LiveModel(settings), {BatchAt(30ms, points, 3, 8, 0, 3)});
  EXPECT_EQ(View(m), " " + Bold("eth0 rx/tx") + "   " + InColour(33, "1: 1.5") + "   " + InColour(160, "2: 3") + "   " +
                         InColour(34, "3: 0.5") + "\n\n" +
                         ChartOf({{1, 2, 1.5}, {-2, -1.25, 3}, {0.5, kGap, kGap}}, {{33}, {160}, {34}}, -2, 4, 9,
                                 "4|||2|||0|||-2") +
                         Below(ChartOf({{1, 2, 1.5}, {-2, -1.25, 3}, {0.5, kGap, kGap}}, {{33}, {160}, {34}}, -2, 4, 9,
                                       "4|||2|||0|||-2")) +
                         std::string(kKeys) + "8 read, 0 skipped | last 15:05:09")
      << "the third series' last value is the last one it had";
}

TEST(View, TheLatestPointsScrollThroughTheWidth) {
  std::vector<Point> points;
  for (int i = 0; i < 100; ++i) points.push_back(PointAt(std::chrono::milliseconds(i), {double(i)}));
  Settings settings;
  settings.color = false;
  const model m = After(LiveModel(settings, 20), {BatchAt(1s, points, 1, 100, 0, 100)});
  // Labels up to "100" right-aligned in four cells, a blank and the axis leave 14 of the 20 columns: 15
  // points, the first on the axis.
  const std::string chart_text =
      " 100 ┤\n"
      "     ┤            ╭─\n"
      "     ┤          ╭─╯\n"
      "  95 ┤         ╭╯\n"
      "     ┤       ╭─╯\n"
      "     ┤     ╭─╯\n"
      "  90 ┤    ╭╯\n"
      "     ┤  ╭─╯\n"
      "     ┤╭─╯\n"
      "  85 ┼╯";
  // The title is cut to ten characters and an ellipsis, so the header fills the 20 columns
  // exactly: 1 + 11 + 3 + 5.
  EXPECT_EQ(View(m), " standard i…   1: 99\n\n" + chart_text + Below(chart_text) +
                         "  Q   P   R  | 100 read, 0 skipped | last 15:05:10")
      << "on a narrow terminal the title and the key caps give way first";
}

TEST(View, ABoundWiderThanTheValuesWidensTheLabelsAndLeavesRoomForFewerPoints) {
  std::vector<Point> points;
  for (int i = 0; i < 100; ++i) points.push_back(PointAt(std::chrono::milliseconds(i), {double(i)}));
  Settings settings;
  settings.color = false;
  // The bound stretches the axis to -10k to 5k, about 1667 a row. The last 14 values, 86 to 99,
  // are all nearest to the 0 row, so they draw a flat line.
  settings.min = -10000;
  const model m = After(LiveModel(settings, 20), {BatchAt(1s, points, 1, 100, 0, 100)});
  // Labels up to "-10k" right-aligned in five cells (one more than "100" takes without the bound), a blank
  // and the axis leave 13 of the 20 columns: 14 points, the first on the axis.
  const std::string chart_text =
      "   5k ┤\n"
      "      ┤\n"
      "      ┤\n"
      "    0 ┼─────────────\n"
      "      ┤\n"
      "      ┤\n"
      "  -5k ┤\n"
      "      ┤\n"
      "      ┤\n"
      " -10k ┤";
  EXPECT_EQ(View(m), " standard i…   1: 99\n\n" + chart_text + Below(chart_text) +
                         "  Q   P   R  | 100 read, 0 skipped | last 15:05:10");
}

// The widths sit around the points where the caps change form. The spaced caps take 35 cells, and
// 35 + 47 = 82 fits in 84 but not in 81. The closer ones take 28, and 28 + 47 = 75 fits in 75 but
// not in 74.
TEST(View, KeyCapsGiveWayToTheCountsAndTheTimeOnANarrowTerminal) {
  struct Case {
    std::string_view name;
    std::int64_t width;
    std::string_view keys;
  };
  // The status after the caps, "5 read, 0 skipped | 5.0 lines/s | last 15:05:10", takes 47 cells.
  const Case cases[] = {
      {"wide: each cap with its word, set apart", 84, "  Q  Quit |  P  Pause |  R  Rate | "},
      {"81 columns: closer together", 81, "  Q Quit  P Pause  R Rate | "},
      {"75 columns: closer together, to the last cell", 75, "  Q Quit  P Pause  R Rate | "},
      {"74 columns: bare caps", 74, "  Q   P   R  | "},
      {"size not known yet: no limit", 0, "  Q  Quit |  P  Pause |  R  Rate | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.color = false;
    // 4 lines in the 800 ms between two arrivals.
    const model m = After(LiveModel(settings, c.width), {BatchAt(200ms, Points({1}), 1, 1, 0, 1),
                                                         BatchAt(1s, Points({2, 3, 4, 5}), 1, 5, 0, 5)});
    const std::string screen = View(m);
    const std::string footer = screen.substr(screen.rfind('\n') + 1);
    EXPECT_EQ(footer, std::string(c.keys) + "5 read, 0 skipped | 5.0 lines/s | last 15:05:10");
    if (c.width > 0) {
      // size() counts bytes, which equal cells here because colour is off and the footer is plain
      // ASCII.
      EXPECT_LE(footer.size(), static_cast<std::size_t>(c.width)) << "the time stays on screen";
    }
  }
}

TEST(View, AWindowIsResampledToTheWidth) {
  std::vector<Point> points;
  for (int i = 0; i < 30; ++i) points.push_back(PointAt(std::chrono::milliseconds(i), {double(i % 7)}));
  Settings settings;
  settings.window = 10;
  const model m = After(LiveModel(settings, 60), {BatchAt(100ms, points, 1, 30, 0, 30)});
  // The window keeps points 20 to 29, which are 6, 0, 1, 2, 3, 4, 5, 6, 0, 1. Their range of 0 to
  // 6 sets the axis.
  std::vector<double> latest;
  for (int i = 20; i < 30; ++i) latest.push_back(i % 7);
  // Labels of one character in two cells, a blank and the axis leave 56 of the 60 columns: 57 points, the
  // first on the axis.
  EXPECT_NE(View(m).find(ChartOf({latest}, {{33}}, 0, 6, 9, "6|||4|||2|||0", 57)), std::string::npos) << View(m);
}

TEST(View, MinAndMaxAreValuesTheAxisAlwaysReaches) {
  // An empty `min` or `max` leaves that end of the axis to the values.
  struct Case {
    std::string_view name;
    std::optional<double> min;
    std::optional<double> max;
    std::string chart;
  };
  const Case cases[] = {
      {"both", 0, 100,
       " 100 ┤\n     ┤\n     ┤\n     ┤╭╮\n  50 ┤│╰\n     ┼╯\n     ┤\n     ┤\n   0 ┤"},
      {"min only", -50, std::nullopt,
       " 100 ┤\n     ┤\n     ┤╭╮\n  50 ┤│╰\n     ┼╯\n     ┤\n   0 ┤\n     ┤\n     ┤\n -50 ┤"},
      {"max only", std::nullopt, 100,
       " 100 ┤\n     ┤\n     ┤\n  80 ┤\n     ┤\n     ┤\n  60 ┤╭╮\n     ┤│╰\n     ┤│\n  40 ┼╯"},
      {"a value past a bound still shows: the axis grows past it", std::nullopt, 10,
       " 60 ┤╭╮\n    ┤│╰\n    ┤│\n 40 ┼╯\n    ┤\n    ┤\n 20 ┤\n    ┤\n    ┤\n  0 ┤"},
  };
  // In the last case the upper bound of 10 lies below all the values, so it pulls the bottom of
  // the axis down to 0 while 60 stays at the top.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.min = c.min;
    settings.max = c.max;
    settings.color = false;
    const model m = After(LiveModel(settings), {BatchAt(100ms, Points({40, 60, 55}), 1, 3, 0, 3)});
    EXPECT_EQ(View(m), " standard input   1: 55\n\n" + c.chart + Below(c.chart) +
                           "  Q  Quit |  P  Pause |  R  Rate | 3 read, 0 skipped | last 15:05:09");
  }
}

TEST(View, RateIsTheChangeASecondAndACounterResetIsAGap) {
  Settings settings;
  settings.rate = true;
  settings.unit = "B";
  // A rate is the change over the seconds since the point before: (30 - 10) / 1 = 20. The first
  // point has none before it and the drop from 30 to 5 is a reset, so both are gaps. The next one
  // counts from 5: (15 - 5) / 1 = 10.
  const std::vector<Point> counter = {PointAt(0s, {0}), PointAt(1s, {10}), PointAt(2s, {30}), PointAt(2500ms, {5}),
                                      PointAt(3500ms, {15}), PointAt(4500ms, {15})};
  const model m = After(LiveModel(settings), {BatchAt(5s, counter, 1, 6, 0, 6)});
  // Below counts the time axis as a blank row. Here it holds text, so one newline goes before the
  // time and substr(1) takes it off the rest, which keeps the footer on row 15. Five spaces (three
  // label cells, a blank, the axis) put the time under the second point.
  EXPECT_EQ(View(m), " " + Bold("standard input (change a second)") + "   " + InColour(33, "1: 0 B/s") + "\n\n" +
                         ChartOf({{kGap, 10, 20, kGap, 10, 0}}, {{33}}, 0, 20, 8, "20||||10||||0") +
                         // The second point came at 15:05:10, the first on the clock's 10 s.
                         "\n     15:05:10" +
                         Below(ChartOf({{kGap, 10, 20, kGap, 10, 0}}, {{33}}, 0, 20, 8, "20||||10||||0")).substr(1) +
                         " \x1b[7m Q \x1b[0m Quit | \x1b[7m P \x1b[0m Pause | \x1b[7m R \x1b[0m Values | "
                         "6 read, 0 skipped | last 15:05:14");
  // Switched back, the same history shows its values.
  const model values = Update(m, ui::KeyMsg{"r"}).first;
  // The model must keep the raw values while it shows rates, or the 0 and the 5, gaps above, could
  // not come back here.
  EXPECT_NE(View(values).find(ChartOf({{0, 10, 30, 5, 15, 15}}, {{33}}, 0, 30, 9, "30|||20|||10|||0")),
            std::string::npos);
}

TEST(View, WaitingForDataEndedAndFailed) {
  InputMsg ended = BatchAt(2s, Points({2, 4}), 1, 2, 1, 3);
  ended.ended = true;
  // A copy of `ended`, so it carries the ended flag, the points and the counts too. Its expected
  // status shows that an error takes precedence over a plain end.
  InputMsg failed = ended;
  failed.error = "Input/output error\x1b]0;pwned\x07";
  InputMsg nothing = BatchAt(2s, {}, 0, 0, 4, 4);
  nothing.ended = true;
  // `body` is the screen from the header down to the chart or message, `status` the footer after
  // the key hints.
  struct Case {
    std::string_view name;
    model m;
    std::string body;
    std::string status;
  };
  const std::string chart_text = ChartOf({{2, 4}}, {{33}}, 2, 4, 8, "4||||3||||2");
  const std::string header = " " + Bold("standard input") + "   " + InColour(33, "1: 4") + "\n\n";
  const Case cases[] = {
      {"waiting", LiveModel({}), " " + Bold("standard input") + "\n\n no values to plot yet",
       "waiting for data | 0 read, 0 skipped"},
      {"ended", After(LiveModel({}), {ended}), header + chart_text, "input ended: 2 values, 1 skipped"},
      {"failed, the error's controls not written", After(LiveModel({}), {failed}), header + chart_text,
       "read error: Input/output error?]0;pwned? | 2 values, 1 skipped"},
      {"ended without a value", After(LiveModel({}), {nothing}), " " + Bold("standard input") + "\n\n the input held no values to plot",
       "input ended: 0 values, 4 skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Below allows for the header and the blank line itself, so it gets just what follows the
    // first "\n\n".
    EXPECT_EQ(View(c.m), c.body + Below(c.body.substr(c.body.find("\n\n") + 2)) + std::string(kKeys) + c.status);
  }
}

TEST(View, AStalledInputSaysHowLongAgoTheLastValueCame) {
  // The later batches bring no points and leave the totals alone, so they just move time on: 6200
  // - 100 = 6100 ms since the value came, shown as 6 s.
  const model m = After(LiveModel({}), {BatchAt(100ms, Points({1}), 1, 1, 0, 1), BatchAt(1100ms, {}, 1, 1, 0, 1),
                                        BatchAt(6200ms, {}, 1, 1, 0, 1)});
  const std::string screen = View(m);
  EXPECT_TRUE(screen.ends_with("1 read, 0 skipped | last 15:05:09 (6 s ago)")) << screen;
}

TEST(View, PausedShowsTheDataAsItWasAndTheCountsAsTheyAre) {
  model m = After(LiveModel({}), {BatchAt(100ms, Points({1, 2}), 1, 2, 0, 2)});
  m = Update(std::move(m), ui::KeyMsg{"p"}).first;
  // The totals go from 2 to 5 while paused, and the footer must show that, but the 9s must stay
  // out of both the chart and the header.
  m = After(std::move(m), {BatchAt(200ms, Points({9, 9, 9}), 1, 5, 0, 5)});
  EXPECT_EQ(View(m), " \x1b[7m PAUSED \x1b[0m " + Bold("standard input") + "   " + InColour(33, "1: 2") + "\n\n" +
                         ChartOf({{1, 2}}, {{33}}, 1, 2, 8, "2.0||||1.5||||1.0") +
                         Below(ChartOf({{1, 2}}, {{33}}, 1, 2, 8, "2.0||||1.5||||1.0")) +
                         " \x1b[7m Q \x1b[0m Quit | \x1b[7m P \x1b[0m Resume | \x1b[7m R \x1b[0m Rate | "
                         "5 read, 0 skipped | 30 lines/s | last 15:05:09")
      << "the mark set apart in reverse video; 3 lines in the 100 ms from the first arrival to the second";
}

TEST(View, TitleAndUnitNeverWriteAControlCharacter) {
  Settings settings;
  // The bytes 1b, 07, 9b and ff become one "?" each, while the printable rest of a sequence, such
  // as "[2J", stays as plain text.
  settings.title = "\x1b[2Jcpu\x07\x9b\xff";
  settings.unit = "\x1b[31m%";
  const model m = After(LiveModel(settings), {BatchAt(100ms, Points({1}), 1, 1, 0, 1)});
  const std::string screen = View(m);
  EXPECT_TRUE(screen.starts_with(" " + Bold("?[2Jcpu???") + "   " + InColour(33, "1: 1 ?[31m%") + "\n")) << screen;
}

TEST(View, WithoutColourAndKeysThePrintedChartHasNoEscapeAtAll) {
  Settings settings;
  settings.color = false;
  settings.title = "two";
  model m = StartingModel(settings, "data.csv", nullptr);
  m = Update(std::move(m), ui::WindowSizeMsg{36, 13}).first;
  InputMsg all = BatchAt(1s, {PointAt(1ms, {1, 2}), PointAt(2ms, {3, 4}), PointAt(3ms, {2, 5})}, 2, 6, 1, 4);
  for (std::size_t i = 0; i < all.points.size(); ++i) all.points[i].line = i == 0 ? 1 : i + 2;  // line 2 skipped
  all.ended = true;
  m = Update(std::move(m), all).first;
  // The 13 rows are two of header, a blank, seven of chart, the axis, a blank and the footer. The
  // second series moves to a row of its own because one row for both would take 68 of the 36
  // columns.
  EXPECT_EQ(View(m),
            " two   1: 2 (min 1, mean 2, max 3)\n"
            " 2: 5 (min 2, mean 3.667, max 5)\n"
            "\n"
            " 5.0 ┤ ╭\n"
            "     ┤╭╯\n"
            "     ┤│╮\n"
            " 2.5 ┤││\n"
            "     ┼╯╰\n"
            "     ┼╯\n"
            "   0 ┤\n"
            "     1\n"
            "\n"
            " 6 values read, 1 skipped");
}

}  // namespace
}  // namespace plot
