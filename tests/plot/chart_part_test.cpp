#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plot/model.h"
#include "plot/screen/numbers.h"
#include "plot/screen/view_parts.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;
using Lines = std::vector<std::string>;

// A live model without colour on a 100 x 14 terminal that has read one series of `values`, 10 ms apart.
model Read(Settings settings, const std::vector<double>& values) {
  settings.color = false;
  std::vector<Point> points;
  for (const double value : values) points.push_back(PointAt(std::chrono::milliseconds(10 * (points.size() + 1)), {value}));
  const auto count = static_cast<std::uint64_t>(points.size());
  return After(LiveModel(settings), {BatchAt(1s, std::move(points), 1, count, 0, count)});
}

TEST(ChartPart, TheAxisAtItsExtremes) {
  struct Case {
    std::string_view name;
    Settings settings;
    std::vector<double> values;
    std::int64_t rows;
    Lines expected;
  };
  Settings clipped;
  clipped.max = 4;
  clipped.clip = true;
  Settings unclipped;
  unclipped.max = 4;
  Settings log;
  log.log = true;
  const Case cases[] = {
      {"a constant 2^64 - 1 is drawn", {}, {18446744073709551615.0, 18446744073709551615.0}, 7,
       {" 2.4e19 ┤", " 2.2e19 ┤", " 2.0e19 ┤", " 1.8e19 ┼─", " 1.6e19 ┤", " 1.4e19 ┤", " 1.2e19 ┤"}},
      {"near 1e-300", {}, {1e-300, 3e-300}, 5, {" 3e-300 ┤╭", "        ┤│", " 2e-300 ┤│", "        ┤│", " 1e-300 ┼╯"}},
      {"one spike flattens everything", unclipped, {1, 2, 3, 500, 2, 3, 1, 2}, 7,
       {" 500 ┤  ╭╮", "     ┤  ││", "     ┤  ││", " 250 ┤  ││", "     ┤  ││", "     ┤  ││", "   0 ┼──╯╰───"}},
      {"unless --clip draws it at the edge", clipped, {1, 2, 3, 500, 2, 3, 1, 2}, 7,
       {" 4 ┤  ╭╮", "   ┤  ││", " 3 ┤ ╭╯│╭╮", "   ┤ │ │││", " 2 ┤╭╯ ╰╯│╭", "   ┤│    ││", " 1 ┼╯    ╰╯"}},
      {"a log scale, values of 0 and below as gaps", log, {0.5, 3, 700, 0, -1, 40, 20}, 9,
       {" 1000 ┤ ╭╴", "      ┤ │", "  100 ┤ │", "      ┤ │  ╶─", "   10 ┤ │", "      ┤╭╯", "    1 ┤│", "      ┼╯",
        "  0.1 ┤"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Chart(Read(c.settings, c.values), 100, c.rows), c.expected);
  }
}

// The points that fit are counted on an axis planned for a legend of one line; a legend of more lines leaves
// the chart fewer rows, where its labels can come out wider: then it draws fewer points, never a wider line.
TEST(ChartPart, NoLineOutgrowsTheWidthWhateverTheRows) {
  Settings settings;
  settings.color = false;
  for (const double scale : {0.1, 0.3, 0.7, 1.3, 25.0}) {
    std::vector<Point> ramp;
    for (int i = 0; i <= 50; ++i) ramp.push_back(PointAt(std::chrono::milliseconds(i), {i * scale}));
    const model m = After(LiveModel(settings, 20), {BatchAt(1s, ramp, 1, 51, 0, 51)});
    for (std::int64_t rows = 3; rows <= 12; ++rows) {
      SCOPED_TRACE("a ramp of steps of " + FormatNumber(scale) + " in " + std::to_string(rows) + " rows");
      const Lines lines = Chart(m, 20, rows);
      EXPECT_LE(lines.size(), static_cast<std::size_t>(rows));
      for (const std::string& line : lines) EXPECT_LE(TextWidth(line), 20u) << line;
    }
  }
}

}  // namespace
}  // namespace plot
