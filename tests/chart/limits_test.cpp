/*
 * Pins down what plotting does at the edges of its input: which lists throw, which charts come
 * back as an empty string, and which are still drawn at the row and cell limits. Lists without
 * values raise std::invalid_argument, while values or sizes that cannot be placed give "" without
 * an exception. A final sweep combines extreme values with odd heights and widths and checks only
 * general bounds.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart_text.h"

namespace chart {
namespace {

using chart_test::kInf;
using chart_test::kNaN;
using chart_test::Lines;

TEST(PlotLimitsTest, EmptyListsAreRejected) {
  struct Case {
    std::string_view name;
    std::vector<std::vector<double>> data;
    std::vector<Option> options;
  };
  // Without a width one empty series is enough to reject the whole call. A width helps only if
  // some other series has values.
  const Case cases[] = {
      {"no series", {}, {}},
      {"one empty series", {{}}, {}},
      {"an empty series beside a full one", {{1, 2}, {}}, {}},
      {"only empty series, with a width", {{}, {}}, {Width(5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exception is caught by hand because the message is checked as well as the type.
    try {
      (void)PlotMany(c.data, c.options);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Empty slice");
    }
  }
}

TEST(PlotLimitsTest, WithAWidthAnEmptySeriesIsAGap) {
  // Resampling pads shorter series with NaN, so the empty one turns into gaps and leaves no mark
  // on the chart.
  EXPECT_EQ(PlotMany({{1, 2, 3}, {}}, {Width(3)}), Plot({1, 2, 3}, {Width(3)}));
}

TEST(PlotLimitsTest, ChartsWithoutPlaceableRowsAreEmpty) {
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string_view name;
    std::vector<double> series;
    std::vector<Option> options;
  };
  // Several cases fail on arithmetic, not on size. 1 and 1 + 2^-52 at height 10000 need a ratio
  // near 4.5e19, beyond a 64-bit integer, and dividing 1 by the smallest double gives infinity.
  // Half the cell limit times two rows would just fit, but the margin cells push it over.
  const Case cases[] = {
      {"only NaN", {kNaN, kNaN}, {}},
      {"only NaN with a height and width", {kNaN}, {Height(5), Width(10)}},
      {"positive infinity", {1, kInf}, {}},
      {"negative infinity", {-kInf, 1}, {Height(4)}},
      {"infinity alone", {kInf}, {}},
      {"huge value alone", {1e300}, {}},
      {"range too narrow for its magnitude", {1, 1 + 0x1p-52}, {Height(10'000)}},
      {"ratio overflows", {0, kTiny}, {Height(1)}},
      {"automatic height of 1e12 rows", {0, 1e12}, {}},
      {"automatic height one row over the limit", {0, kMaxChartRows}, {}},
      {"width over the cell limit", {1, 2}, {Width(kMaxChartCells + 1)}},
      {"largest width", {1, 2}, {Width(std::numeric_limits<std::int64_t>::max())}},
      {"width times rows over the cell limit", {1, 2}, {Width(kMaxChartCells / 2), Height(1)}},
      {"unresampled length over the cell limit", std::vector<double>(kMaxChartCells, 1.0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Plot(c.series, c.options), "");
  }
}

TEST(PlotLimitsTest, ChartsAtTheLimitsAreDrawn) {
  const std::string tallest = Plot({0, kMaxChartRows - 1});
  EXPECT_EQ(Lines(tallest).size(), static_cast<std::size_t>(kMaxChartRows));

  // 4096 rows of 1021 data columns and 3 margin cells fill the cell limit exactly.
  std::vector<double> series(1021, kNaN);
  // Only the two ends hold values. They set the range 0 to 1, and the NaN between them still take
  // up columns.
  series.front() = 0;
  series.back() = 1;
  const std::string largest = Plot(series, {Height(4095)});
  EXPECT_EQ(Lines(largest).size(), 4096U);
  series.push_back(1);
  // One more column adds 4096 cells. The chart is then dropped whole, not cut to size.
  EXPECT_EQ(Plot(series, {Height(4095)}), "");
}

TEST(PlotLimitsTest, HugeButFiniteRangeIsOneRow) {
  // The range overflows to infinity, so every value scales to row 0.
  EXPECT_EQ(Plot({-1e308, 1e308}, {Height(5)}), std::string(310, ' ') + "0 ┼─");
}

TEST(PlotLimitsTest, ExtremeInputGivesBoundedCharts) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  const std::vector<std::vector<double>> nasty = {
      {kNaN},         {kInf, -kInf},        {-kInf},         {1e308, -1e308, kNaN}, {kTiny, 0},
      {-0.0},         {1e-300, 2e-300},     {kMax, kMax},    {0, 1e18},             {9.2e18, -9.2e18},
      {1, kNaN, 1e-310}, {230, 231.6, kNaN}, {kTiny, -kTiny}, {-kMax, kMax, 0},    {1e-320, 5e-321},
  };
  for (const std::vector<double>& series : nasty) {
    for (const std::int64_t height : {-10, 0, 1, 7, 1000}) {
      for (const std::int64_t width : {-10, 0, 1, 2, 1000}) {
        SCOPED_TRACE(testing::Message() << "series " << testing::PrintToString(series) << " height " << height
                                        << " width " << width);
        const std::string text = Plot(series, {Height(height), Width(width)});
        // An empty chart is a valid answer to extreme input, so only drawn ones are measured.
        if (text.empty()) continue;
        const std::size_t rows = Lines(text).size();
        EXPECT_FALSE(text.ends_with("\n"));
        EXPECT_LE(rows, static_cast<std::size_t>(kMaxChartRows));
        if (height > 0) {
          // Both end rows count, which makes height + 1. Rounding halves away from zero can add
          // one more: scaled ends of -0.5 and 0.5 at height 1 become -1 and 1, three rows.
          EXPECT_LE(rows, static_cast<std::size_t>(height) + 2);
        }
      }
    }
  }
}

}  // namespace
}  // namespace chart
