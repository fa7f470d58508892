/*
 * Checks how options turn into a config and that they behave as plain values. configure starts
 * from the defaults, applies the options in list order and then replaces settings that cannot be
 * used, such as an empty line ending. Because the repair follows the options, even an Option that
 * writes straight into the config cannot leave such a value behind. The last tests go through Plot
 * to show that options survive reuse and that Plot matches PlotMany with one series.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/internal.h"
#include "chart_text.h"

namespace chart {
namespace {

TEST(ConfigureTest, NoOptionsGiveTheDefaults) {
  const config cfg = configure({});
  EXPECT_EQ(cfg.Width, 0);
  EXPECT_EQ(cfg.Height, 0);
  EXPECT_EQ(cfg.Offset, 3);
  EXPECT_EQ(cfg.AxisColor, Default);
  EXPECT_EQ(cfg.LabelColor, Default);
  EXPECT_TRUE(cfg.SeriesColors.empty());
  EXPECT_EQ(cfg.LineEnding, "\n");
}

TEST(ConfigureTest, OptionsApplyInOrder) {
  const std::vector<AnsiColor> palette{Green, Black, AnsiColor{200}};
  struct Case {
    std::string_view name;
    std::vector<Option> options;
    std::int64_t width;
    std::int64_t height;
    std::vector<AnsiColor> colors;
  };
  // Zero stands for "not set" in both sizes, so negative input is brought to 0 and a later zero
  // cancels an earlier size: Width(5), Width(0) ends at 0. Colour lists are replaced as a whole,
  // never joined.
  const Case cases[] = {
      {"negative height is automatic", {Height(-5)}, 0, 0, {}},
      {"zero height is automatic", {Height(0)}, 0, 0, {}},
      {"negative width keeps the lengths", {Width(-1)}, 0, 0, {}},
      {"zero width keeps the lengths", {Width(0)}, 0, 0, {}},
      {"positive values are kept", {Width(68), Height(9)}, 68, 9, {}},
      {"the last height wins", {Height(4), Height(7)}, 0, 7, {}},
      {"a later zero undoes a width", {Width(5), Width(0)}, 0, 0, {}},
      {"colours from a braced list", {SeriesColors({Blue, Green})}, 0, 0, {Blue, Green}},
      {"colours from a vector", {SeriesColors(palette)}, 0, 0, palette},
      {"colours one by one", {SeriesColors(White, Silver)}, 0, 0, {White, Silver}},
      {"no colours", {SeriesColors()}, 0, 0, {}},
      {"the last colour list wins", {SeriesColors({Blue}), SeriesColors()}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const config cfg = configure(c.options);
    EXPECT_EQ(cfg.Width, c.width);
    EXPECT_EQ(cfg.Height, c.height);
    EXPECT_EQ(cfg.SeriesColors, c.colors);
  }
}

TEST(ConfigureTest, EmptiedLineEndingIsRestoredAndEmptyOptionChangesNothing) {
  const Option emptyLineEnding([](config& cfg) { cfg.LineEnding.clear(); });
  EXPECT_EQ(configure(std::vector<Option>{emptyLineEnding}).LineEnding, "\n");

  // An Option around an empty function has to be passed over, and the options after it must still
  // take effect.
  const Option nothing{optionFunc{}};
  const config cfg = configure(std::vector<Option>{nothing, Height(3)});
  EXPECT_EQ(cfg.Height, 3);
  EXPECT_EQ(cfg.Offset, 3);
}

TEST(ConfigureTest, OffsetOfZeroOrLessBecomesThree) {
  for (const std::int64_t offset : {0, -4}) {
    SCOPED_TRACE(offset);
    const Option margin([offset](config& cfg) { cfg.Offset = offset; });
    EXPECT_EQ(configure(std::vector<Option>{margin}).Offset, 3);
    // Comparing the drawn charts shows that the corrected margin reaches the drawing too, not just
    // the config.
    EXPECT_EQ(Plot({1, 2, 3}, {margin}), Plot({1, 2, 3}));
  }
}

TEST(PlotTest, OptionsAreReusableValues) {
  const std::vector<double> series{3, 1, 4, 1, 5};
  const std::string expected = Plot(series, {Height(4), Width(6), SeriesColors({Blue})});
  // Without this check the comparisons below would also pass if each chart came out empty.
  ASSERT_FALSE(expected.empty());
  const std::vector<Option> options{Height(4), Width(6), SeriesColors({Blue})};
  EXPECT_EQ(Plot(series, options), expected);
  // The second identical call would differ if plotting used up or changed the options it was
  // given.
  EXPECT_EQ(Plot(series, options), expected);
  EXPECT_EQ(Plot(series, {options[0], options[1], options[2]}), expected);
}

TEST(PlotTest, PlotIsPlotManyOfOneSeries) {
  struct Case {
    std::string_view name;
    std::vector<double> series;
    std::vector<Option> options;
  };
  const Case cases[] = {
      {"no options", {1, 2, 3}, {}},
      {"dashboard options", {230, 231.5, 229.25, 230.75}, {Height(9), Width(68), SeriesColors({Green})}},
      {"a gap and a width", {1, chart_test::kNaN, 3, 2}, {Width(7)}},
  };
  // The cases cover plain drawing, scaling with colours, and resampling across a gap, so a
  // difference in any of these paths between the two entry points would show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Plot(c.series, c.options), PlotMany({c.series}, c.options));
  }
}

}  // namespace
}  // namespace chart
