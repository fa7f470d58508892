/*
 * Compares whole chart texts from Plot and PlotMany, character by character, when AxisRange fixes
 * the value axis. A table pairs series and options with expected rows, and the later tests cover
 * ranges that must leave the text as it is without them, and limits that end in an empty text or
 * an exception. The tests share no state.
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

TEST(AxisRangeTest, AFixedAxisAndRowLabels) {
  struct Case {
    std::string_view name;
    std::vector<std::vector<double>> data;
    std::vector<Option> options;
    std::string expected;
  };
  // With a fixed axis, Height(n) draws n + 1 rows, both ends included: AxisRange(0, 10) and
  // Height(2) give 10, 5 and 0. The first point is the ┼ on the axis itself, so three points need
  // two columns. In the case with infinities, -5, 20, inf, -inf and 5 land on rows 0, 10, 10, 0
  // and 5.
  const Case cases[] = {
      {"the ends exactly, the rows between them even",
       {{0, 5, 10}},
       {AxisRange(0, 10), Height(2)},
       " 10.00 ┤ ╭\n  5.00 ┤╭╯\n  0.00 ┼╯"},
      {"ends that are not whole rows are not rounded",
       {{-0.5, 0.5}},
       {AxisRange(-0.5, 0.5), Height(1)},
       "  0.50 ┤╭\n -0.50 ┼╯"},
      {"bounds are ignored", {{1, 2}}, {AxisRange(0, 4), Height(2), LowerBound(-8), UpperBound(8)},
       " 4.00 ┤\n 2.00 ┼─\n 0.00 ┤"},
      {"values beyond the ends, infinities too, at the ends",
       {{-5, 20, kInf, -kInf, 5}},
       {AxisRange(0, 10), Height(2)},
       " 10.00 ┤╭─╮\n  5.00 ┤│ │╭\n  0.00 ┼╯ ╰╯"},
      {"a magnitude no row number holds is drawn",
       {{18446744073709551615.0, 18446744073709551615.0}},
       {AxisRange(1.8e19, 1.9e19), Height(2)},
       " 19000000000000000000 ┤\n 18500000000000000000 ┼─\n 18000000000000000000 ┤"},
      {"no value: an empty axis", {{kNaN, kNaN}}, {AxisRange(0, 1), Height(1)}, " 1.00 ┤\n 0.00 ┤"},
      {"row labels right-aligned in characters, rows past the list blank",
       {{0, 1, 2, 3, 4}},
       {AxisRange(0, 4), Height(4), RowLabels({"4µ", "", "2µ", "-10µ"})},
       "   4µ ┤   ╭\n      ┤  ╭╯\n   2µ ┤ ╭╯\n -10µ ┤╭╯\n      ┼╯"},
      {"one-character labels", {{0, 1}}, {AxisRange(0, 1), Height(1), RowLabels({"1", "0"})}, " 1 ┤╭\n 0 ┼╯"},
      {"row labels on the automatic scale", {{1, 2, 3}}, {RowLabels({"top", "", "low"})},
       " top ┤ ╭\n     ┤╭╯\n low ┼╯"},
      {"in colour", {{0, 1}}, {AxisRange(0, 1), Height(1), RowLabels({"1", "0"}), SeriesColors({Blue})},
       " 1 ┤\x1b[94m╭\x1b[0m\n 0 ┼\x1b[94m╯\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlotMany(c.data, c.options), c.expected);
  }
}

// An axis range that is not one (backwards, empty, infinite, NaN) leaves the chart as it is without it.
TEST(AxisRangeTest, AnAxisRangeThatIsNoneChangesNothing) {
  const std::vector<std::vector<std::vector<double>>> inputs = {{{1, 2, 3}}, {{230}}, {{1, kNaN, -4.5}, {2, 2}}};
  for (const auto& data : inputs) {
    // One entry has to name std::pair, as the bare braces have no type of their own to deduce
    // from.
    for (const auto& [low, high] : {std::pair{3.0, 1.0}, {2.0, 2.0}, {0.0, kInf}, {kNaN, 1.0}, {-kInf, kInf}}) {
      SCOPED_TRACE(std::to_string(low) + " to " + std::to_string(high));
      EXPECT_EQ(PlotMany(data, {AxisRange(low, high), Height(3)}), PlotMany(data, {Height(3)}));
    }
  }
  // The range (4, 0) replaces (0, 4) instead of being skipped; were the first still in force, the
  // axis would run from 0 to 4, not from 1 to 2.
  EXPECT_EQ(PlotMany({{1, 2}}, {AxisRange(0, 4), AxisRange(4, 0)}), PlotMany({{1, 2}}))
      << "a later range that is none undoes an earlier one";
}

TEST(AxisRangeTest, LimitsAndContract) {
  // Both ends get a row, so this height asks for kMaxChartRows + 1 rows.
  EXPECT_EQ(Plot({1, 2}, {AxisRange(0, kMaxChartRows), Height(kMaxChartRows)}), "") << "too many rows";
  // Each end is finite, but their distance of 2e308 overflows a double.
  EXPECT_EQ(Plot({1, 2}, {AxisRange(-1e308, 1e308), Height(2)}), "") << "a range no double holds";
  EXPECT_THROW(static_cast<void>(PlotMany({{1}, {}}, {AxisRange(0, 1)})), std::invalid_argument)
      << "an empty series is refused as without the range";
}

}  // namespace
}  // namespace chart
