// The parts of the plotter's screen, each alone as exact text: the legend, the chart, the footer.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "plot/model.h"
#include "plot/screen/view_parts.h"
#include "tests/plot/plot_models.h"
#include "ui/text/width.h"

namespace plot {
namespace {

using namespace plot_models;
using Lines = std::vector<std::string>;

// Without colour the lines hold no escape sequences, so the expected text can be written as it is
// seen.
Settings NoColour() {
  Settings settings;
  settings.color = false;
  return settings;
}

// A live model without colour that has taken one batch of `points`.
model Showing(Settings settings, std::vector<Point> points, std::size_t series) {
  // The count is taken before the points are moved into the batch; read among the call's
  // arguments, it could come from a vector already emptied. It serves as the total of numbers and
  // of lines alike, whatever the number of series.
  const std::size_t count = points.size();
  return After(LiveModel(std::move(settings)), {BatchAt(1s, std::move(points), series, count, 0, count)});
}

// One point of eight series, 1 to 8.
std::vector<Point> EightSeries() { return {PointAt(10ms, {1, 2, 3, 4, 5, 6, 7, 8})}; }

// A series of 3, 1, 4, 1, 5 beside one of 2, a gap, 6 and gaps.
std::vector<Point> TwoSeries() {
  // A gap holds the second series' place in the point, so the last value of that series stays 6
  // and its mean is (2 + 6) / 2 = 4, over two values rather than five.
  return {PointAt(10ms, {3, 2}), PointAt(20ms, {1, kGap}), PointAt(30ms, {4, 6}), PointAt(40ms, {1, kGap}),
          PointAt(50ms, {5, kGap})};
}

// When room is short the title is cut first, then entries move to further lines, then statistics
// move to a line of their own, and last a series name is cut. The values stay whole throughout.
TEST(Legend, FitsItsWidthValuesFirst) {
  Settings unit_ms = NoColour();
  unit_ms.unit = "ms";
  Settings named = NoColour();
  named.title = "eth0";
  Settings stats = NoColour();
  stats.stats = true;
  Settings long_name = NoColour();
  long_name.stats = true;

  // Four series but three names, one of them empty: the second and the fourth fall back to their
  // numbers.
  model names = Showing(NoColour(), {PointAt(10ms, {1.5, 2500, 12345678, -0.000002})}, 4);
  names.names = {"rx", "", "tx bytes"};
  model long_names = Showing(long_name, TwoSeries(), 1);
  long_names.names = {"a_very_long_series_name"};
  model no_long_stats = long_names;
  no_long_stats.stats = false;

  struct Case {
    std::string_view name;
    model m;
    std::int64_t width;
    Lines lines;
  };
  // At width 66 eight entries of 7 cells, the blanks before them included, take 56; the 10 left
  // hold the leading blank and a title of 9 cells, its … among them. At width 60 the first entry
  // with statistics ends at cell 47 and the second needs 30 more, so it opens a new line.
  const Case cases[] = {
      {"one series: its number, latest value and unit", Showing(unit_ms, TwoSeries(), 1), 100,
       {" standard input   1: 5 ms"}},
      {"eight series on one line", Showing(NoColour(), EightSeries(), 8), 100,
       {" standard input   1: 1   2: 2   3: 3   4: 4   5: 5   6: 6   7: 7   8: 8"}},
      {"the title gives way first, cut with …", Showing(NoColour(), EightSeries(), 8), 66,
       {" standard…   1: 1   2: 2   3: 3   4: 4   5: 5   6: 6   7: 7   8: 8"}},
      {"more series than fit: a second line, the title taking what the first leaves",
       Showing(NoColour(), EightSeries(), 8), 40,
       {" standard i…   1: 1   2: 2   3: 3   4: 4", " 5: 5   6: 6   7: 7   8: 8"}},
      {"eight series on a narrow screen: as many lines as they need", Showing(NoColour(), EightSeries(), 8), 14,
       {" standard inp…", " 1: 1   2: 2", " 3: 3   4: 4", " 5: 5   6: 6", " 7: 7   8: 8"}},
      {"names, a missing or empty one numbered; figures in SI form", names, 100,
       {" standard input   rx: 1.5   2: 2500   tx bytes: 12.35M   4: -2µ"}},
      {"statistics of each series' values on screen; none for a series without", Showing(stats, TwoSeries(), 2), 100,
       {" standard input   1: 5 (min 1, mean 2.8, max 5)   2: 6 (min 2, mean 4, max 6)"}},
      {"statistics on two lines", Showing(stats, TwoSeries(), 2), 60,
       {" standard input   1: 5 (min 1, mean 2.8, max 5)", " 2: 6 (min 2, mean 4, max 6)"}},
      {"an entry wider than a line: its statistics open the next", long_names, 30,
       {" standard input", " a_very_long_series_name: 5", " (min 1, mean 2.8, max 5)"}},
      {"a name wider than a line gives way to the value", no_long_stats, 20,
       {" standard input", " a_very_long_ser…: 5"}},
      {"no series yet: the title alone, cut to the width", LiveModel(NoColour()), 10, {" standard…"}},
      {"a title of its own", Showing(named, EightSeries(), 2), 100, {" eth0   1: 1   2: 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Legend(c.m, c.width), c.lines);
  }
}

// Goes through each mix of 1 to 8 series, statistics on or off, paused or not, at the 109 widths
// from 12 to 120, so that a wrong break at a single width shows up.
TEST(Legend, NeverDropsAValueNorOutgrowsItsWidth) {
  const std::vector<Point> points = {PointAt(10ms, {-1.25, 22, 333, 4444, 55555, 0.000666, 7e20, -8})};
  // The text expected for each series, in the order of the point's values, number and value
  // together. The values differ in sign, length and form, from plain digits to SI prefixes and an
  // exponent; the longest entry, 9 cells, still fits the narrowest width after the leading blank.
  const std::string_view values[] = {"1: -1.25", "2: 22", "3: 333", "4: 4444", "5: 55.56k", "6: 666µ", "7: 7e20", "8: -8"};
  for (std::size_t series = 1; series <= 8; ++series) {
    for (const bool stats : {false, true}) {
      for (const bool paused : {false, true}) {
        Settings settings = NoColour();
        settings.stats = stats;
        settings.title = "a title longer than the narrow screens";
        model m = Showing(settings, points, series);
        // Pausing comes after the batch, so the frozen data holds the values; the mark then takes
        // room from the title as well.
        if (paused) m = Update(std::move(m), ui::KeyMsg{"p"}).first;
        for (std::int64_t width = 12; width <= 120; ++width) {
          SCOPED_TRACE(testing::Message() << series << " series, width " << width << (stats ? ", statistics" : "")
                                          << (paused ? ", paused" : ""));
          const Lines lines = Legend(m, width);
          std::string all;
          for (const std::string& line : lines) {
            // The width is counted in screen cells, not bytes: … and µ take several bytes each but
            // one cell, so size() would report lines as too long.
            EXPECT_LE(ui::CellWidth(line), static_cast<std::size_t>(width)) << line;
            // The line break stays in the joined text, so an entry split between two lines is not
            // found and counts as lost.
            all += line + "\n";
          }
          for (std::size_t s = 0; s < series; ++s) EXPECT_NE(all.find(values[s]), std::string::npos) << all;
        }
      }
    }
  }
}

TEST(Legend, ASeriesWithoutAValueOnScreenShowsDashes) {
  Settings settings = NoColour();
  settings.stats = true;
  // The series count of 2 comes from the batch, so the second series keeps its entry although no
  // point has a number for it. The first one's mean is (1 + 2) / 2 = 1.5.
  const model m = Showing(settings, {PointAt(10ms, {1, kGap}), PointAt(20ms, {2, kGap})}, 2);
  EXPECT_EQ(Legend(m, 100), Lines{" standard input   1: 2 (min 1, mean 1.5, max 2)   2: - (min -, mean -, max -)"});
}

TEST(Legend, StatisticsAreOfThePointsOnScreenOnly) {
  Settings settings = NoColour();
  settings.stats = true;
  settings.window = 10;
  std::vector<Point> points;
  // The values equal their index, which makes the window easy to read off: statistics over all 100
  // points would give min 0 and mean 49.5 instead of 90 and 94.5.
  for (int i = 0; i < 100; ++i) points.push_back(PointAt(std::chrono::milliseconds(i), {double(i)}));
  EXPECT_EQ(Legend(Showing(settings, points, 1), 100), Lines{" standard input   1: 99 (min 90, mean 94.5, max 99)"})
      << "the window's 10 points, 90 to 99";
}

TEST(Legend, CountsTheValuesTheLimitsMoved) {
  Settings clipped = NoColour();
  clipped.max = 10;
  clipped.clip = true;
  // A copy with the same maximum of 10, so the two cases differ in nothing but whether the limit
  // is hard.
  Settings widened = clipped;
  widened.clip = false;
  Settings log = NoColour();
  log.log = true;
  struct Case {
    std::string_view name;
    Settings settings;
    std::string_view line;
  };
  const Case cases[] = {
      {"two values drawn at a hard --max", clipped, " standard input   1: 3 (2 cut)"},
      {"a --max that only widens the axis moves nothing", widened, " standard input   1: 3"},
      {"a value of 0 and one below left out of a log scale", log, " standard input   1: 3 (2 ≤ 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same six values serve each case: 200 and 12 lie above 10, while 0 and -5 have no
    // logarithm, so both counts are 2. The latest value, 3, is within every limit and is shown
    // unchanged.
    const model m = Showing(c.settings, {PointAt(0s, {1}), PointAt(1s, {200}), PointAt(2s, {0}),
                                         PointAt(3s, {-5}), PointAt(4s, {12}), PointAt(5s, {3})}, 1);
    EXPECT_EQ(Legend(m, 100), Lines{std::string(c.line)});
  }
}

TEST(Legend, ARateReadsPerSecond) {
  struct Case {
    std::string_view name;
    std::string unit;
    std::string_view line;
  };
  const Case cases[] = {
      {"a unit", "°C", " standard input (change a second)   1: 0.5 °C/s"},
      {"no unit", "", " standard input (change a second)   1: 0.5/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = NoColour();
    settings.rate = true;
    settings.unit = c.unit;
    // The value rises from 10 to 11 in 2 s, so the rate is 1 / 2 = 0.5. The "/s" follows the unit,
    // or the number itself when there is none.
    EXPECT_EQ(Legend(Showing(settings, {PointAt(0s, {10}), PointAt(2s, {11})}, 1), 100), Lines{std::string(c.line)});
  }
}

TEST(Legend, PausedItStartsWithAMarkSetApart) {
  struct Case {
    std::string_view name;
    bool color;
    std::string_view line;
  };
  const Case cases[] = {
      {"in reverse video",
       true, " \x1b[7m PAUSED \x1b[0m \x1b[1mstandard input\x1b[0m   \x1b[38;5;33m1: 4\x1b[0m   \x1b[38;5;160m2: 6\x1b[0m"},
      {"without colour, in brackets", false, " [PAUSED] standard input   1: 4   2: 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.color = c.color;
    model m = Showing(settings, {PointAt(10ms, {3, 5}), PointAt(20ms, {4, 6})}, 2);
    m = Update(std::move(m), ui::KeyMsg{"p"}).first;
    // This batch arrives while paused. Without it the legend would read 4 and 6 even if it took
    // the live data, and the check below would prove nothing.
    m = After(std::move(m), {BatchAt(2s, {PointAt(2s, {9, 9})}, 2, 6, 0, 3)});
    EXPECT_EQ(Legend(m, 100), Lines{std::string(c.line)}) << "the values as they were when paused";
    EXPECT_EQ(Legend(Update(m, ui::KeyMsg{"p"}).first, 100).front().find("PAUSED"), std::string::npos)
        << "gone once resumed";
  }
}

TEST(Footer, TheLineRateInTenthsBelowTenAndTwoDigitsAbove) {
  struct Case {
    std::string_view name;
    std::optional<double> rate;
    std::string_view status;
  };
  // Below ten the rate has one decimal, from there on two significant digits: 4240 gives 4200 and
  // 42400 gives 42k. The form is chosen after rounding, so 9.96 reads 10 and not 10.0.
  const Case cases[] = {
      {"not measured yet", std::nullopt, "3 read, 0 skipped | last 15:05:10"},
      {"a little under one", 0.96, "3 read, 0 skipped | 1.0 lines/s | last 15:05:10"},
      {"a little over one", 1.04, "3 read, 0 skipped | 1.0 lines/s | last 15:05:10"},
      {"a half", 0.5, "3 read, 0 skipped | 0.5 lines/s | last 15:05:10"},
      {"next to nothing", 0.04, "3 read, 0 skipped | 0.0 lines/s | last 15:05:10"},
      {"rounded up to ten", 9.96, "3 read, 0 skipped | 10 lines/s | last 15:05:10"},
      {"tens", 12.4, "3 read, 0 skipped | 12 lines/s | last 15:05:10"},
      {"thousands, plain", 4240, "3 read, 0 skipped | 4200 lines/s | last 15:05:10"},
      {"tens of thousands", 42400, "3 read, 0 skipped | 42k lines/s | last 15:05:10"},
      {"millions", 1.26e6, "3 read, 0 skipped | 1.3M lines/s | last 15:05:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model m = Showing(NoColour(), TwoSeries(), 1);
    // The model is set by hand from here: the batch counted its 5 points as the numbers read,
    // while the expected text says 3, and the rate needs no arrivals to measure.
    m.numbers = 3;
    m.linesPerSecond = c.rate;
    EXPECT_EQ(Footer(m, 100), Lines{"  Q  Quit |  P  Pause |  R  Rate | " + std::string(c.status)});
  }
}

TEST(Footer, ASteadySourceOfALineASecondReadsOneSteadily) {
  // Lines up to 40 ms late, and a quiet message between each two, as the source sends after a second of quiet.
  const std::chrono::milliseconds arrivals[] = {0ms,    1040ms, 2010ms, 3035ms, 4000ms, 5025ms,
                                                6040ms, 7005ms, 8030ms, 9000ms, 10040ms, 11010ms};
  model m = LiveModel(NoColour());
  std::uint64_t lines = 0;
  for (const auto at : arrivals) {
    ++lines;
    // The footer is read after the line and again after the quiet message, whose line total is the
    // same. A first interval of 1040 ms is about 0.96 lines a second, which one decimal shows as
    // 1.0, so lateness this small does not show.
    m = After(std::move(m), {BatchAt(at, {PointAt(at, {1})}, 1, lines, 0, lines)});
    const std::string after_line = Footer(m, 100).front();
    m = After(std::move(m), {BatchAt(at + 990ms, {}, 1, lines, 0, lines)});
    const std::string after_quiet = Footer(m, 100).front();
    if (lines == 1) continue;  // one arrival measures nothing
    SCOPED_TRACE(lines);
    EXPECT_NE(after_line.find(" | 1.0 lines/s | "), std::string::npos) << after_line;
    EXPECT_NE(after_quiet.find(" | 1.0 lines/s | "), std::string::npos) << after_quiet;
  }
}

TEST(Chart, TheValuesOnScreenOrWhyThereAreNone) {
  const model m = Showing(NoColour(), TwoSeries(), 1);
  // The values 1 to 5 need five labelled rows and four between them. The chart returns those 9
  // lines and does not pad to the 10 it was given.
  const Lines chart_lines{" 5 ┤   ╭", "   ┤   │", " 4 ┤ ╭╮│", "   ┤ │││", " 3 ┼╮│││",
                          "   ┤││││", " 2 ┤││││", "   ┤││││", " 1 ┤╰╯╰╯"};
  EXPECT_EQ(Chart(m, 100, 10), chart_lines) << "10 rows: a step of 1 every other row takes 9";
  EXPECT_EQ(Chart(LiveModel(NoColour()), 100, 10), Lines{" no values to plot yet"});
  // Two lines came and both were skipped. With the input ended no value can follow, so the message
  // differs from the one shown while waiting.
  InputMsg nothing = BatchAt(1s, {}, 0, 0, 2, 2);
  nothing.ended = true;
  EXPECT_EQ(Chart(After(LiveModel(NoColour()), {nothing}), 100, 10), Lines{" the input held no values to plot"});
}

TEST(View, ALegendOfTwoLinesTakesARowFromTheChartAndTheFooterStaysOnTheLastRow) {
  model m = Showing(NoColour(), EightSeries(), 8);
  m.width = 40;  // 15 rows
  const Lines legend = Legend(m, 40);
  // Stops the test here if the count is wrong, because both lines are indexed below.
  ASSERT_EQ(legend.size(), 2u);
  // The rows left: 15, less the legend's two, the blank line above the chart, the time axis under it (blank:
  // the points all came within a second), the blank line above the footer and the footer.
  const Lines chart_lines = Chart(m, 40, 9);
  std::string expected = legend[0] + "\n" + legend[1] + "\n\n";
  for (const std::string& line : chart_lines) expected += line + "\n";
  // The chart may use fewer rows than it was given, so the rest is filled up: 3 rows above it, its
  // own rows and the footer's are taken from 15. A chart of all 9 rows leaves 2 blank ones, the
  // time axis and the line above the footer. No line break follows the footer, which would push it
  // off the last row.
  expected.append(15 - 3 - chart_lines.size() - 1, '\n');
  expected += Footer(m, 40).front();
  EXPECT_EQ(View(m), expected);
}

}  // namespace
}  // namespace plot
