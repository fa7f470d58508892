/*
 * Compares complete charts with their expected text, byte for byte, including glyphs, colour
 * escapes, margins and line endings. The first value of a series becomes the marker on the axis,
 * and each further column draws the step from one value to the next. Colour codes appear only
 * where the colour changes along a row, and blanks at the end of a row are left out. Any change to
 * drawing order, resets or trimming therefore shows up here.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/internal.h"
#include "chart_text.h"

namespace chart {
namespace {

using chart_test::kNaN;

TEST(PlotTest, DrawsSeriesWithGlyphsAndColourChanges) {
  struct Case {
    std::string_view name;
    std::vector<std::vector<double>> data;
    std::vector<Option> options;
    std::string_view expected;
  };
  // Three values give two columns. In a rise the left value's row gets ╯ and the right value's row
  // ╭, with │ on the rows between; a fall uses ╮ and ╰. Next to a NaN the known side gets a short
  // cap, and between two NaN nothing is drawn. The axis marker stays uncoloured even when its
  // series has a colour.
  const Case cases[] = {
      {"rising series", {{1, 2, 3}}, {}, " 3.00 ┤ ╭\n 2.00 ┤╭╯\n 1.00 ┼╯"},
      {"rising series in blue",
       {{1, 2, 3}},
       {SeriesColors({Blue})},
       " 3.00 ┤ \x1b[94m╭\x1b[0m\n 2.00 ┤\x1b[94m╭╯\x1b[0m\n 1.00 ┼\x1b[94m╯\x1b[0m"},
      {"falling series: marker on the top row", {{3, 1}}, {}, " 3.00 ┼╮\n 2.00 ┤│\n 1.00 ┤╰"},
      {"peak in green",
       {{1, 5, 2}},
       {SeriesColors({Green})},
       " 5.00 ┤\x1b[32m╭╮\x1b[0m\n 4.00 ┤\x1b[32m││\x1b[0m\n 3.00 ┤\x1b[32m││\x1b[0m\n"
       " 2.00 ┤\x1b[32m│╰\x1b[0m\n 1.00 ┼\x1b[32m╯\x1b[0m"},
      {"a blank between coloured cells is written in the default colour",
       {{2, 1, 1, 2}},
       {SeriesColors({Blue})},
       " 2.00 ┼\x1b[94m╮\x1b[0m \x1b[94m╭\x1b[0m\n 1.00 ┤\x1b[94m╰─╯\x1b[0m"},
      {"second series overwrites the first, colour to colour without reset",
       {{1, 2, 3}, {3, 2, 1}},
       {SeriesColors({Blue, Green})},
       " 3.00 ┼\x1b[32m╮\x1b[94m╭\x1b[0m\n 2.00 ┤\x1b[32m╰╮\x1b[0m\n 1.00 ┼\x1b[94m╯\x1b[32m╰\x1b[0m"},
      {"shorter series draws only its own columns", {{1, 2, 3}, {2, 2}}, {}, " 3.00 ┤ ╭\n 2.00 ┼─╯\n 1.00 ┼╯"},
      {"series past the colour list draw in the default colour",
       {{1, 2, 3}, {2, 2}},
       {SeriesColors({Blue})},
       " 3.00 ┤ \x1b[94m╭\x1b[0m\n 2.00 ┼─\x1b[94m╯\x1b[0m\n 1.00 ┼\x1b[94m╯\x1b[0m"},
      {"a single value", {{230}}, {}, " 230 ┼"},
      {"width 1 keeps the first and last value", {{1, 2, 3}}, {Width(1)}, " 3.00 ┤╭\n 2.00 ┤│\n 1.00 ┼╯"},
      {"one value resampled to width 5", {{230}}, {Width(5), SeriesColors({Blue})}, " 230 ┼\x1b[94m────\x1b[0m"},
      {"a gap between caps", {{1, kNaN, 3}}, {}, " 3.00 ┤ ╶\n 2.00 ┤\n 1.00 ┼╴"},
      {"the step between two gaps stays blank", {{1, kNaN, kNaN, 3, 3}}, {}, " 3.00 ┤  ╶─\n 2.00 ┤\n 1.00 ┼╴"},
      {"a leading gap leaves the axis without marker", {{kNaN, 1, 2}}, {}, " 2.00 ┤ ╭\n 1.00 ┤╶╯"},
      {"an all-NaN series adds nothing", {{1, 2, 3}, {kNaN, kNaN}}, {}, " 3.00 ┤ ╭\n 2.00 ┤╭╯\n 1.00 ┼╯"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlotMany(c.data, c.options), c.expected);
  }
}

TEST(PlotTest, AxisLabelColoursOffsetAndLineEndingComeFromTheConfiguration) {
  // A label fills one margin cell however long it is. With the default margin of 3 the cells are
  // label, blank and axis; with 7 the label starts at cell 7 - 5 = 2.
  const Option framed([](config& cfg) {
    cfg.AxisColor = Silver;
    cfg.LabelColor = White;
    cfg.Offset = 7;
    cfg.LineEnding = "\r\n";
  });
  // The five-character labels sit in cell 2 of the seven-cell margin, the axis in cell 6.
  EXPECT_EQ(Plot({1, 2, 3}, {framed}),
            "  \x1b[97m 3.00\x1b[0m   \x1b[37m┤\x1b[0m ╭\r\n"
            "  \x1b[97m 2.00\x1b[0m   \x1b[37m┤\x1b[0m╭╯\r\n"
            "  \x1b[97m 1.00\x1b[0m   \x1b[37m┼\x1b[0m╯");
}

TEST(PlotTest, RowsAreJoinedWithoutATrailingLineEnding) {
  struct Case {
    std::string_view name;
    std::vector<double> series;
    std::vector<Option> options;
    std::size_t rows;
  };
  // A chart has one row more than its height: the range 200 to 240 gets an automatic height of 40
  // and so 41 rows.
  const Case cases[] = {
      {"one row", {230}, {}, 1},
      {"ten rows", {230, 231.5, 229, 232}, {Height(9)}, 10},
      {"automatic height of a range of 40", {200, 240}, {}, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Option> options = c.options;
    // Added last, so no option of the case can override it. The longer separator shows that
    // joining doesn't rely on a single newline character.
    options.emplace_back([](config& cfg) { cfg.LineEnding = "<br>"; });
    const std::string text = Plot(c.series, options);
    EXPECT_EQ(chart_test::Lines(text, "<br>").size(), c.rows);
    EXPECT_FALSE(text.ends_with("<br>"));
  }
}

TEST(PlotTest, DefaultGlyphsAreTheBoxDrawingCodePoints) {
  // The escapes name each code point, so a lookalike glyph in the default set would fail here.
  EXPECT_EQ(DefaultCharSet.Horizontal, "\u2500");
  EXPECT_EQ(DefaultCharSet.VerticalLine, "\u2502");
  EXPECT_EQ(DefaultCharSet.ArcDownRight, "\u256D");
  EXPECT_EQ(DefaultCharSet.ArcDownLeft, "\u256E");
  EXPECT_EQ(DefaultCharSet.ArcUpRight, "\u2570");
  EXPECT_EQ(DefaultCharSet.ArcUpLeft, "\u256F");
  EXPECT_EQ(DefaultCharSet.EndCap, "\u2574");
  EXPECT_EQ(DefaultCharSet.StartCap, "\u2576");
  EXPECT_EQ(DefaultCharSet.UpRight, "\u2514");
  EXPECT_EQ(DefaultCharSet.DownHorizontal, "\u252C");
  // Comparing addresses shows that a series without its own set gets the shared default object,
  // not a copy.
  EXPECT_EQ(&getCharSet(config{}, 5), &DefaultCharSet);
}

}  // namespace
}  // namespace chart
