/*
 * Follows LowerBound and UpperBound from the option list, through the fields that configure()
 * fills, to the rows PlotMany draws. In the drawn cases a finite bound can widen the axis beyond
 * the values but does not cut them off, and with no value to plot the bounds alone make the axis.
 * NaN stands for a bound that is not set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/internal.h"
#include "chart_text.h"

namespace chart {
namespace {

using chart_test::kInf;
using chart_test::kNaN;

TEST(BoundsTest, NoBoundsByDefaultAndTheLastOneWins) {
  // An unset bound is NaN, which equals nothing, itself included, so it takes isnan and not a
  // comparison to find it.
  const config none = configure({});
  EXPECT_TRUE(std::isnan(none.LowerBound));
  EXPECT_TRUE(std::isnan(none.UpperBound));
  const config both = configure(std::vector<Option>{LowerBound(-2), UpperBound(7), LowerBound(1)});
  EXPECT_EQ(both.LowerBound, 1);
  EXPECT_EQ(both.UpperBound, 7);
  // The last option wins even when it is NaN, so a later NaN clears the 7 set before it.
  EXPECT_TRUE(std::isnan(configure(std::vector<Option>{UpperBound(7), UpperBound(kNaN)}).UpperBound));
}

TEST(BoundsTest, TheAxisReachesTheBounds) {
  struct Case {
    std::string_view name;
    std::vector<std::vector<double>> data;
    std::vector<Option> options;
    std::string expected;
  };
  // Values 1 to 3 with UpperBound(5) gain the rows 4 and 5, while bounds of 2 and 2.5 lie inside
  // the values and leave the three rows alone. Height(8) divides the widened range, not that of
  // the values: 0 to 4 in eight steps puts rows 0.5 apart, so the climb from 2 to 3 crosses row
  // 2.5 as a │. Without values, bounds of 3 and 1 are put in order, and a single bound gives one
  // row whatever the height.
  const Case cases[] = {
      {"a lower bound below the values", {{1, 2, 3}}, {LowerBound(0)}, " 3.00 ┤ ╭\n 2.00 ┤╭╯\n 1.00 ┼╯\n 0.00 ┤"},
      {"an upper bound above the values",
       {{1, 2, 3}},
       {UpperBound(5)},
       " 5.00 ┤\n 4.00 ┤\n 3.00 ┤ ╭\n 2.00 ┤╭╯\n 1.00 ┼╯"},
      {"both bounds, the labels as wide as the widest",
       {{1, 2, 3}},
       {LowerBound(-1), UpperBound(4)},
       "  4.00 ┤\n  3.00 ┤ ╭\n  2.00 ┤╭╯\n  1.00 ┼╯\n  0.00 ┤\n -1.00 ┤"},
      {"bounds inside the values change nothing", {{1, 2, 3}}, {LowerBound(2), UpperBound(2.5)}, " 3.00 ┤ ╭\n 2.00 ┤╭╯\n 1.00 ┼╯"},
      {"a lower bound above an upper one inside the values",
       {{1, 2, 3}},
       {LowerBound(3), UpperBound(1)},
       " 3.00 ┤ ╭\n 2.00 ┤╭╯\n 1.00 ┼╯"},
      {"a fixed height spans the widened range",
       {{1, 2, 3}},
       {Height(8), LowerBound(0), UpperBound(4)},
       " 4.00 ┤\n 3.50 ┤\n 3.00 ┤ ╭\n 2.50 ┤ │\n 2.00 ┤╭╯\n 1.50 ┤│\n 1.00 ┼╯\n 0.50 ┤\n 0.00 ┤"},
      {"equal values get the rows up to the bound", {{2, 2, 2}}, {UpperBound(4)}, " 4.00 ┤\n 3.00 ┤\n 2.00 ┼──"},
      {"gaps", {{1, kNaN, 3}}, {UpperBound(5)}, " 5.00 ┤\n 4.00 ┤\n 3.00 ┤ ╶\n 2.00 ┤\n 1.00 ┼╴"},
      {"resampled, beside a series of gaps",
       {{3, 1}, {kNaN}},
       {Width(3), SeriesColors({Blue}), LowerBound(0)},
       " 3.00 ┼\x1b[94m╮\x1b[0m\n 2.00 ┤\x1b[94m╰╮\x1b[0m\n 1.00 ┤ \x1b[94m╰\x1b[0m\n 0.00 ┤"},
      {"no value: both bounds make the range", {{kNaN, kNaN}}, {LowerBound(0), UpperBound(2)}, " 2.00 ┤\n 1.00 ┤\n 0.00 ┤"},
      {"no value: the bounds the wrong way round", {{kNaN}}, {LowerBound(3), UpperBound(1)}, " 3.00 ┤\n 2.00 ┤\n 1.00 ┤"},
      {"no value: one bound is one row", {{kNaN}, {kNaN}}, {UpperBound(5), Height(4)}, " 5.00 ┤"},
      {"an infinite bound places no row", {{1, 2, 3}}, {UpperBound(kInf)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlotMany(c.data, c.options), c.expected);
  }
}

// A bound of NaN is no bound: every chart, the empty ones included, stays as it is without one.
TEST(BoundsTest, NaNBoundsChangeNothing) {
  const std::vector<std::vector<std::vector<double>>> inputs = {
      {{1, 2, 3}}, {{230}}, {{kNaN, kNaN}}, {{1, kNaN, -4.5}, {2, 2}}, {{1, kInf}}};
  for (const auto& data : inputs) {
    // Both the default size and a fixed height and width are tried, so that NaN is also checked
    // where the series is resampled.
    for (const std::vector<Option>& sizes : {std::vector<Option>{}, {Height(3), Width(7)}}) {
      // The bounds go into a copy, as sizes itself must stay without them to draw the chart
      // compared against.
      std::vector<Option> bounded = sizes;
      bounded.push_back(LowerBound(kNaN));
      bounded.push_back(UpperBound(kNaN));
      EXPECT_EQ(PlotMany(data, bounded), PlotMany(data, sizes));
    }
  }
}

}  // namespace
}  // namespace chart
