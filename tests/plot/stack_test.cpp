// Charts stacked (--split, the key t): how they share the screen, which series each draws, and the body of
// charts, legends and time axis as exact text.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "plot/model.h"
#include "plot/screen/view_parts.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;
using Lines = std::vector<std::string>;

// The layout follows from the legend heights and the room alone, so no model is needed. A drawn
// chart takes its legend and at least 3 rows, with a blank line between charts; what is left over
// is dealt out evenly, odd rows going to the top. With 22 lines, 22 - 14 leaves 8, dealt as 3, 3
// and 2, which makes 6, 6 and 5.
TEST(Stack, ChartsShareTheRowsEvenlyAndThoseThatDoNotFitAreLeftOut) {
  struct Case {
    const char* what;
    std::vector<std::size_t> legends;
    std::int64_t lines;
    // The rows of each drawn chart without its legend, then how many charts are hidden. Legends of
    // 1 and 2 lines in 12: less 3 for the legends and 1 between, 8 rows are left, 4 for each
    // chart.
    StackLayout expected;
  };
  const Case cases[] = {
      {"three of 1 + 3 rows and two blank lines between take 14: 6 rows more, 2 each", {1, 1, 1}, 20, {{5, 5, 5}, 0}},
      {"a row more goes to the highest", {1, 1, 1}, 22, {{6, 6, 5}, 0}},
      {"two of one-line legends", {1, 1}, 12, {{5, 4}, 0}},
      {"a legend of two lines takes a row", {1, 2}, 12, {{4, 4}, 0}},
      {"room for two: the third is hidden, the rows it leaves shared", {1, 1, 1}, 13, {{5, 5}, 1}},
      {"the first is drawn whatever the room", {1, 1}, 2, {{3}, 1}},
      {"no charts", {}, 10, {{}, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayOutStack(c.legends, c.lines), c.expected) << c.what;
}

TEST(Stack, EachSeriesOrEachCommandsSeriesIsAChart) {
  // After the points come the series count and the running totals: numbers read, lines skipped,
  // lines read. A group is the index of its first series and how many follow on from there, so {0,
  // 3} is all three in one chart.
  model together = After(LiveModel({}), {BatchAt(1s, {PointAt(10ms, {1, 2, 3})}, 3, 3, 0, 1)});
  EXPECT_EQ(ChartGroups(together), (std::vector<SeriesGroup>{{0, 3}}));

  model split = together;
  // Setting the flag is enough to regroup: the groups are worked out from the model at each call,
  // and the data stays as it was.
  split.split = true;
  EXPECT_EQ(ChartGroups(split), (std::vector<SeriesGroup>{{0, 1}, {1, 1}, {2, 1}}));

  Settings settings;
  settings.commands = {"cat /proc/loadavg", "false", "echo 7"};
  settings.split = true;
  model commands = CommandsModel(settings, nullptr);
  EXPECT_EQ(ChartGroups(commands), (std::vector<SeriesGroup>{{0, 0}})) << "no series yet: one empty chart";
  // The first command's three numbers become series 0 to 2. The second gives nothing and takes up
  // no index, so the third command's 7 is series 3 and its group starts there.
  commands = Update(std::move(commands), BeatAt(10ms, 1, {Numbers({0.5, 0.4, 0.3}), std::nullopt, Numbers({7})})).first;
  EXPECT_EQ(ChartGroups(commands), (std::vector<SeriesGroup>{{0, 3}, {3, 1}}))
      << "a command's series together; one without any has no chart";
}

// Values in the thousands beside values in single figures: together, the small ones lie flat on the bottom
// row; split, each has an axis of its own, and the labels are padded to the widest, so the points of both
// stand in the same columns.
TEST(Stack, EachChartHasItsAxisAndLegendAndAllShareThePointsColumns) {
  Settings settings;
  settings.color = false;
  settings.split = true;
  settings.title = "web";
  std::vector<Point> points;
  const double requests[] = {1200, 1800, 1500, 2400, 2100, 2600};
  const double errors[] = {1, 3, 2, 0, 4, 1};
  for (int i = 0; i < 6; ++i) {
    points.push_back(PointAt(std::chrono::seconds(i), {requests[i], errors[i]}));
  }
  model m = After(LiveModel(settings, 40, 24), {BatchAt(5s, points, 2, 12, 0, 6)});
  m.names = {"requests", "errors"};
  // One of the 18 lines is the time axis under the last chart. The other 17 hold two legends, one
  // blank line between the charts and 7 rows for each. The title stands in the first legend only.
  const Body body = ChartsBody(m, 40, 18);
  EXPECT_EQ(body.lines, (Lines{
                            " web   requests: 2600",
                            " 3000 ┤",
                            "      ┤    ╭",
                            "      ┤  ╭╮│",
                            " 2000 ┤  │╰╯",
                            "      ┤╭─╯",
                            "      ┼╯",
                            " 1000 ┤",
                            "",
                            " errors: 1",
                            "    4 ┤   ╭╮",
                            "      ┤╭╮ ││",
                            "      ┤││ ││",
                            "    2 ┤│╰╮││",
                            "      ┼╯ ││╰",
                            "      ┤  ││",
                            "    0 ┤  ╰╯",
                            // The second point came at 15:05:10, the first on the clock's 10 s.
                            "       15:05:10",
                        }));
  EXPECT_EQ(body.hiddenCharts, 0u);
}

TEST(Stack, ChartsThatDoNotFitAreCountedInTheFooter) {
  Settings settings;
  settings.color = false;
  settings.split = true;
  // Two charts with one-line legends and 3 rows each take 2 * 4 + 1 = 9 lines; a third brings that
  // to 14, more than the whole screen of 12.
  const model m =
      After(LiveModel(settings, 80, 12), {BatchAt(1s, {PointAt(10ms, {1, 2, 3}), PointAt(20ms, {2, 3, 1})}, 3, 6, 0, 2)});
  const std::string screen = View(m);
  // Legends show the latest value, from the second point {2, 3, 1}, so a series' legend text tells
  // whether its chart was drawn.
  EXPECT_NE(screen.find(" 1: 2"), std::string::npos);
  EXPECT_NE(screen.find(" 2: 3"), std::string::npos);
  EXPECT_EQ(screen.find(" 3: 1"), std::string::npos) << "12 rows hold two charts of three rows";
  EXPECT_NE(screen.find("| 1 chart hidden"), std::string::npos) << screen;

  model together = m;
  // Here the change goes through the key handler on a copy of the same model, so the data is equal
  // and only the grouping differs. One chart needs one legend, which leaves nothing to hide.
  together = Update(std::move(together), ui::KeyMsg{"t"}).first;
  EXPECT_FALSE(together.split);
  const std::string one_chart = View(together);
  EXPECT_NE(one_chart.find("   1: 2   2: 3   3: 1"), std::string::npos) << "t puts them together: " << one_chart;
  EXPECT_EQ(one_chart.find("hidden"), std::string::npos);
}

}  // namespace
}  // namespace plot
