/*
 * Checks how a series is stretched or shrunk to a given number of points. interpolateArray spreads
 * the points evenly from the first to the last value, linearInterpolate computes a value between
 * two neighbours, and resampleSeries brings several series of unequal length to one width. NaN
 * marks a gap throughout and must not turn into a number on the way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/internal.h"
#include "chart_text.h"

namespace chart {
namespace {

using chart_test::kInf;
using chart_test::kNaN;
using chart_test::SameValues;

TEST(InterpolateArrayTest, ResamplesToTheRequestedCount) {
  struct Case {
    std::string_view name;
    std::vector<double> data;
    std::int64_t fitCount;
    std::vector<double> expected;
  };
  // Points lie (values - 1) / (count - 1) apart: ten values to four points gives 9 / 3 = 3, hence
  // 0, 3, 6, 9. A count of one is raised to two so that both ends stay.
  const Case cases[] = {
      {"stretch three to five", {1, 2, 3}, 5, {1, 1.5, 2, 2.5, 3}},
      {"stretch two to three", {0, 10}, 3, {0, 5, 10}},
      {"shrink ten to four", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, {0, 3, 6, 9}},
      {"shrink to two keeps the ends", {1, 2, 3}, 2, {1, 3}},
      {"a count of one still gives both ends", {1, 2, 3}, 1, {1, 3}},
      {"a single value is repeated", {230}, 4, {230, 230, 230, 230}},
      {"a single value to one gives two copies", {230}, 1, {230, 230}},
      {"a gap widens to every point that touches it", {1, kNaN, 3}, 5, {1, kNaN, kNaN, kNaN, 3}},
      {"a point landing exactly on a value beside a gap keeps it", {1, 2, kNaN}, 3, {1, 2, kNaN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // NaN is unequal to itself, so comparing the vectors with == would fail for each case with a
    // gap.
    EXPECT_TRUE(SameValues(interpolateArray(c.data, c.fitCount), c.expected));
  }
}

TEST(InterpolateArrayTest, RejectsInputOutsideItsContract) {
  const std::vector<double> empty;
  const std::vector<double> some{1, 2};
  EXPECT_THROW(
      {
        try {
          (void)interpolateArray(empty, 3);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Empty slice");
          // Thrown again so that the surrounding EXPECT_THROW sees the exception after its message
          // was checked.
          throw;
        }
      },
      std::invalid_argument);
  EXPECT_THROW((void)interpolateArray(some, 0), std::invalid_argument);
  EXPECT_THROW((void)interpolateArray(some, -3), std::invalid_argument);
}

TEST(LinearInterpolateTest, TakesTheDifferenceFirst) {
  EXPECT_EQ(linearInterpolate(1, 3, 0.5), 2);
  EXPECT_EQ(linearInterpolate(4, 4, 0.25), 4);
  // Weighting the two ends instead would give 0 here; the difference itself overflows.
  EXPECT_EQ(linearInterpolate(1e308, -1e308, 0.5), -kInf);
}

TEST(ResampleSeriesTest, ShorterSeriesArePaddedWithGaps) {
  const std::vector<double> shorter{1, 2, 3};
  const std::vector<double> longer{5, 4, 3, 2, 1};
  const std::span<const double> data[] = {shorter, longer};
  const std::vector<std::vector<double>> resampled = resampleSeries(data, 8);
  ASSERT_EQ(resampled.size(), 2U);
  ASSERT_EQ(resampled[0].size(), 8U);
  ASSERT_EQ(resampled[1].size(), 8U);
  for (std::size_t i = 0; i < 8; ++i) {
    // The short series is first padded to five values, so point i sits at i × 4 / 7. Point 3 is at
    // 1.71, between real values; point 4 is at 2.29 and touches the padding.
    SCOPED_TRACE(i);
    // Positions past 2 of the eight draw on the padding of the shorter series.
    EXPECT_EQ(std::isnan(resampled[0][i]), i >= 4);
    EXPECT_FALSE(std::isnan(resampled[1][i]));
  }
  EXPECT_EQ(resampled[0].front(), 1);
  EXPECT_EQ(resampled[1].front(), 5);
  EXPECT_EQ(resampled[1].back(), 1);
}

}  // namespace
}  // namespace chart
