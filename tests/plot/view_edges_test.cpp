// The view at the edges its settings draw: the stale note from the very moment the last value is as old as
// the limit, and a window of more points than the width holds, squeezed into it whole.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "plot/model.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;

// The value labels of the chart's labelled rows, top to bottom: the numbers before the axis.
std::vector<double> AxisLabels(const std::string& screen) {
  std::vector<double> labels;
  for (std::size_t start = 0; start < screen.size();) {
    const std::size_t end = std::min(screen.find('\n', start), screen.size());
    const std::string_view line = std::string_view(screen).substr(start, end - start);
    const std::size_t axis = std::min(line.find("┤"), line.find("┼"));
    // Rows between labels have none: only blanks before the axis.
    const std::string_view label = axis == std::string_view::npos ? "" : line.substr(0, axis);
    if (label.find_first_not_of(' ') != std::string_view::npos) labels.push_back(std::stod(std::string(label)));
    start = end + 1;
  }
  return labels;
}

TEST(ViewEdges, TheStaleNoteComesWhenTheLastValueIsExactlyAsOldAsTheLimit) {
  struct Case {
    std::string_view name;
    std::chrono::milliseconds now;  // the latest message; the value came at 100 ms
    std::string_view footerEnd;
  };
  const Case cases[] = {
      {"a moment before the limit: no note", 2099ms, "1 read, 0 skipped | last 15:05:09"},
      {"at the limit", 2100ms, "1 read, 0 skipped | last 15:05:09 (2 s ago)"},
      {"a second past it", 3100ms, "1 read, 0 skipped | last 15:05:09 (3 s ago)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model m = After(LiveModel({}), {BatchAt(100ms, {PointAt(100ms, {1})}, 1, 1, 0, 1),
                                          BatchAt(1100ms, {}, 1, 1, 0, 1), BatchAt(c.now, {}, 1, 1, 0, 1)});
    const std::string screen = View(m);
    EXPECT_TRUE(screen.ends_with(c.footerEnd)) << screen.substr(screen.rfind('\n') + 1);
  }
}

TEST(ViewEdges, AWindowOfMorePointsThanTheWidthHoldsIsDrawnWhole) {
  // As `seq 200 | kaldorex-plot -w 200 --width 40 --height 10`: 200 points in some 35 columns.
  std::vector<Point> points;
  for (int i = 1; i <= 200; ++i) points.push_back(PointAt(std::chrono::milliseconds(i), {double(i)}));
  Settings settings;
  settings.window = 200;
  const model m = After(LiveModel(settings, 40, 10), {BatchAt(300ms, points, 1, 200, 0, 200)});
  const std::vector<double> labels = AxisLabels(View(m));
  ASSERT_FALSE(labels.empty()) << View(m);
  EXPECT_GE(labels.front(), 200) << View(m);
  EXPECT_LE(labels.back(), 1) << "the window's first point is on the axis too\n" << View(m);
}

}  // namespace
}  // namespace plot
