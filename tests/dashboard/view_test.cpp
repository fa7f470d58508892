/*
 * Checks the text that View builds from a model, comparing whole screens or chosen lines with
 * expected strings. Most tests start from StartingModel or Walk, set the fields under test, and
 * build the expected header, panel and footer from the shared dashboard_screens helpers. Expected
 * charts come from chart::Plot itself, so these tests pin the options View passes and where it
 * puts the result, not how a chart is drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "dashboard/model.h"
#include "tests/dashboard/dashboard_screens.h"
#include "tests/dashboard/fixed_clock.h"

namespace dashboard {
namespace {

using testing::At;

using dashboard_screens::Header;
using dashboard_screens::kFooterStart;
using dashboard_screens::kPanelTitle;
using dashboard_screens::Lines;

const std::string kHeaderIdle = Header("0.00", false);

std::size_t LineCount(std::string_view text) { return Lines(text).size(); }

model Walk(std::size_t prices) {
  model m = StartingModel();
  m.prices.clear();
  for (std::size_t i = 0; i < prices; ++i) m.prices.push_back(230.0 + static_cast<double>(i % 7) * 0.3);
  return m;
}

TEST(View, EmptyHistoryIsOnlyTheConnectingMessage) {
  model m = StartingModel();
  m.prices.clear();
  EXPECT_EQ(View(m), "Connecting to Pembrick Data-Center...");
}

TEST(View, FirstScreenIsExact) {
  // One price, no size yet: the chart is one row (230 with the automatic height, not resampled).
  EXPECT_EQ(View(StartingModel()), kHeaderIdle + "\n\n 230 ┼\n\n" + std::string(kFooterStart) + "00:00:00.000");
}

TEST(View, ComposesHeaderChartPanelAndFooter) {
  model m = Walk(30);
  m.width = 80;
  m.height = 24;
  m.pnl = -3.2;
  m.signalActive = true;
  m.lastTick = At(15, 4, 5, 6);
  m.signals = {"\x1b[32m[15:04:05.006] ALPHA: BULLISH MOMENTUM | Target: Upward\x1b[0m",
               "\x1b[31m[15:04:05.106] ALPHA: BEARISH SQUEEZE | Target: Downward\x1b[0m"};
  // The options follow from the 80 x 24 terminal: 24 / 2 - 3 = 9 for the height and 80 - 12 = 68
  // for the width.
  const std::string chart_text =
      chart::Plot(m.prices, {chart::Height(9), chart::Width(68), chart::SeriesColors({chart::Blue})});
  EXPECT_EQ(View(m), Header("-3.20", true) + "\n\n" + chart_text + "\n" + std::string(kPanelTitle) + "\n > " +
                         m.signals[0] + "\n > " + m.signals[1] + "\n\n" + std::string(kFooterStart) +
                         "15:04:05.006");
}

TEST(View, LineCountsFollowTheChartAndThePanel) {
  struct Case {
    std::string_view name;
    bool analysis;
    std::size_t alerts;
    // Header, blank, blank and footer make 4. The panel adds its title and at least one row, the
    // waiting text or the first alert, giving 6; six alerts give 4 + 1 + 6 = 11.
    std::size_t extra_lines;  // beyond the chart's own rows
  };
  const Case cases[] = {
      {"analysis off", false, 0, 4},
      {"analysis on, waiting", true, 0, 6},
      {"analysis on, one alert", true, 1, 6},
      {"analysis on, six alerts", true, 6, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model m = Walk(50);
    m.width = 100;
    m.height = 30;
    m.signalActive = c.analysis;
    for (std::size_t i = 0; i < c.alerts; ++i) m.signals.push_back("alert " + std::to_string(i));
    const std::size_t chart_rows =
        LineCount(chart::Plot(m.prices, {chart::Height(12), chart::Width(88), chart::SeriesColors({chart::Blue})}));
    const std::string screen = View(m);
    const auto lines = Lines(screen);
    EXPECT_EQ(lines.size(), chart_rows + c.extra_lines);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back().rfind(kFooterStart, 0), 0u);
    if (c.analysis) {
      // Header and blank line take indexes 0 and 1, so the chart starts at 2 and the panel title
      // follows its last row with no blank between.
      EXPECT_EQ(lines[2 + chart_rows], kPanelTitle);
      EXPECT_EQ(lines[3 + chart_rows],
                c.alerts > 0 ? " > alert 0" : " > \x1b[90mWaiting for price trend confirmation...\x1b[0m");
    }
  }
}

TEST(View, TerminalSizeMapsToChartHeightAndWidth) {
  struct Case {
    std::string_view name;
    std::int64_t columns, rows;
    std::int64_t chart_width, chart_height;  // what Plot must be asked for
  };
  // Width is columns - 12 and height is rows / 2 - 3 in integer division, neither going below 0:
  // 25 rows give 12 - 3 = 9, and 0 x 0 gives 0 and 0 rather than -12 and -3.
  const Case cases[] = {
      {"80 x 24", 80, 24, 68, 9},   {"80 x 25 rounds down", 80, 25, 68, 9}, {"8 rows", 80, 8, 68, 1},
      {"7 rows: automatic", 80, 7, 68, 0}, {"0 x 0", 0, 0, 0, 0},         {"13 columns", 13, 24, 1, 9},
      {"12 columns: no resampling", 12, 24, 0, 9}, {"200 x 60", 200, 60, 188, 27},
  };
  const model base = Walk(120);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model m = base;
    m.width = c.columns;
    m.height = c.rows;
    const std::string expected =
        chart::Plot(m.prices, {chart::Height(c.chart_height), chart::Width(c.chart_width),
                               chart::SeriesColors({chart::Blue})});
    const std::string screen = View(m);
    // The blank lines on both sides make the match cover the whole chart, so a taller chart that
    // merely contains these rows does not pass.
    EXPECT_NE(screen.find("\n\n" + expected + "\n\n"), std::string::npos);
  }
}

TEST(View, ThemeChangesOnlyTheChartColour) {
  model blue = Walk(40);
  blue.width = 80;
  blue.height = 24;
  model green = blue;
  green.viewMode = true;
  const std::string blue_screen = View(blue);
  const std::string green_screen = View(green);
  const auto blue_lines = Lines(blue_screen);
  const auto green_lines = Lines(green_screen);
  ASSERT_EQ(blue_lines.size(), green_lines.size());
  EXPECT_EQ(blue_lines.front(), green_lines.front());
  EXPECT_EQ(blue_lines.back(), green_lines.back());
  bool any_coloured = false;
  for (std::size_t i = 0; i < blue_lines.size(); ++i) {
    std::string recoloured(blue_lines[i]);
    // Each search restarts at the front, and the loop ends because the replacement, also five
    // bytes long, does not contain the sequence searched for.
    for (std::size_t at; (at = recoloured.find("\x1b[94m")) != std::string::npos;) {
      recoloured.replace(at, 5, "\x1b[32m");
      any_coloured = true;
    }
    EXPECT_EQ(recoloured, green_lines[i]) << "line " << i;
  }
  // Without this, two screens with no blue sequence at all would compare equal and the test would
  // prove nothing.
  EXPECT_TRUE(any_coloured);
}

TEST(View, PnlShowsTwoDecimalsWithItsSign) {
  struct Case {
    double pnl;
    std::string_view shown;
  };
  // The rounding cases depend on the stored binary value: 0.005 is held slightly above itself and
  // rounds up, while 0.125 is exact, a tie that goes to the even digit. A small negative keeps its
  // sign even when its digits round to zero.
  const Case cases[] = {{-3.2, "-3.20"}, {5.0, "5.00"}, {1234567.891, "1234567.89"}, {0.005, "0.01"},
                        {0.125, "0.12"}, {-0.001, "-0.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    model m = StartingModel();
    m.pnl = c.pnl;
    const std::string screen = View(m);
    EXPECT_EQ(Lines(screen).front(), Header(c.shown, false));
  }
}

}  // namespace
}  // namespace dashboard
