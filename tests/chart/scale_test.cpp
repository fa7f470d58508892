#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/internal.h"
#include "chart_text.h"

namespace chart {
namespace {

using chart_test::kNaN;

std::optional<Scale> ScaleOf(const std::vector<double>& values, config& cfg) {
  const std::span<const double> only(values);
  return fixScale(std::span<const std::span<const double>>(&only, 1), cfg);
}

TEST(FixScaleTest, ScalesTheRangeToTheHeight) {
  struct Case {
    std::string_view name;
    std::vector<double> values;
    std::int64_t height;
    double ratio;
    std::int64_t intmin2;
    std::int64_t intmax2;
    std::int64_t finalHeight;
  };
  const Case cases[] = {
      {"two prices, height 5", {230, 231.6}, 5, 3.125, 719, 724, 5},
      {"two prices, automatic height", {230, 231.6}, 0, 0.625, 144, 145, 1},
      {"one price: ratio 1, height unused", {230}, 5, 1, 230, 230, 5},
      {"values -5 and 5", {-5, 5}, 4, 0.4, -2, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config cfg;
    cfg.Height = c.height;
    const std::optional<Scale> scale = ScaleOf(c.values, cfg);
    ASSERT_TRUE(scale.has_value());
    EXPECT_NEAR(scale->ratio, c.ratio, 1e-12);
    EXPECT_EQ(scale->intmin2, c.intmin2);
    EXPECT_EQ(scale->intmax2, c.intmax2);
    EXPECT_EQ(scale->rows, c.intmax2 - c.intmin2);
    EXPECT_EQ(cfg.Height, c.finalHeight);
  }
}

TEST(FixScaleTest, RowsStandForEvenlySpacedValues) {
  config cfg;
  cfg.Height = 5;
  const std::optional<Scale> scale = ScaleOf({230, 231.6}, cfg);
  ASSERT_TRUE(scale.has_value());
  const double expected[] = {231.6, 231.28, 230.96, 230.64, 230.32, 230};
  for (std::int64_t row = 0; row <= scale->rows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_NEAR(rowMagnitude(*scale, row), expected[row], 1e-9);
  }
  EXPECT_EQ(rowMagnitude(*scale, 0), 231.6);
  EXPECT_EQ(rowMagnitude(*scale, scale->rows), 230);
}

TEST(FixScaleTest, OffsetOfZeroOrLessBecomesThree) {
  for (const std::int64_t offset : {0, -4}) {
    SCOPED_TRACE(offset);
    config cfg;
    cfg.Offset = offset;
    ASSERT_TRUE(ScaleOf({1, 2}, cfg).has_value());
    EXPECT_EQ(cfg.Offset, 3);
  }
}

TEST(LabelPrecisionTest, DecimalsFollowTheLargerMagnitude) {
  struct Case {
    std::string_view name;
    double minimum;
    double maximum;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"230", 229, 230, 0},       {"50", 10, 50, 2},          {"1", 0.5, 1, 2},
      {"0.5", 0.25, 0.5, 2},      {"0.05", 0.02, 0.05, 3},    {"0.005", 0.001, 0.005, 4},
      {"0.0005", 0, 0.0005, 5},   {"all zero", 0, 0, 2},      {"just above 100", 99, 101, 0},
      {"negative side larger", -300, 5, 0},
      // ln × 0.4342944819032518 is just below -29 here, where std::log10 gives -29 exactly.
      {"logarithm just below a whole decade", 0, 9.999999999999998e-30, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(labelPrecision(c.minimum, c.maximum), c.expected);
  }
}

TEST(AxisLabelsTest, RightAlignedRoundedLabels) {
  struct Case {
    std::string_view name;
    std::vector<double> values;
    std::int64_t height;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"prices 230 and 231.6 at height 5",
       {230, 231.6},
       5,
       {" 232", " 231", " 231", " 231", " 230", " 230"}},
      {"the same prices at the automatic height", {230, 231.6}, 0, {" 232", " 230"}},
      {"all zero", {0, 0, 0}, 3, {" 0.00"}},
      {"halves round to even", {0.5, 0.25, 0.75}, 4, {" 0.75", " 0.62", " 0.50", " 0.38", " 0.25"}},
      {"a minus sign widens the labels", {-5, 5}, 4, {"  5.00", "  2.50", "  0.00", " -2.50", " -5.00"}},
      {"just above 100 drops decimals", {99, 101}, 2, {" 101", " 100", "  99"}},
      {"hundredths get three decimals", {0.02, 0.05}, 3, {" 0.050", " 0.040", " 0.030", " 0.020"}},
      {"thousandths get four decimals", {0.001, 0.004}, 3, {" 0.0040", " 0.0030", " 0.0020", " 0.0010"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chart_test::Labels(Plot(c.values, {Height(c.height)})), c.labels);
  }
}

TEST(AxisLabelsTest, OnePriceIsOneRow) {
  EXPECT_EQ(Plot({230}, {Width(10), Height(5)}), " 230 ┼─────────");
}

TEST(AppendFixedTest, RoundsTheExactBinaryValue) {
  struct Case {
    std::string_view name;
    double value;
    std::uint64_t precision;
    std::size_t width;
    std::string_view expected;
  };
  const Case cases[] = {
      {"0.625 ties to even", 0.625, 2, 0, "0.62"},
      {"230.5 ties to even", 230.5, 0, 0, "230"},
      {"0.375 ties to even", 0.375, 2, 0, "0.38"},
      {"padded on the left", -5, 2, 6, " -5.00"},
      {"a longer text is not cut", 12345.678, 1, 3, "12345.7"},
      {"negative zero keeps its sign", -0.0, 2, 0, "-0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    appendFixed(out, c.value, c.precision, c.width);
    EXPECT_EQ(out, c.expected);
  }
}

// The fast exact path must give to_chars' text for every value and precision, falling back on its own.
TEST(AppendFixedTest, MatchesToChars) {
  std::vector<double> values{0.0,   -0.0,  0.5,    1.5,     2.5,      -2.5,       0.125,         0.375,
                             0.625, 0.875, 1.0625, -0.001,  1e-20,    -1e-300,    4.9e-324,      1e15 + 0.5,
                             230.5, 231.5, 99.995, 0x1p52 - 0.5, 0x1p53 - 1, 0x1p53, 1e300,     -1.7976931348623157e308};
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-70, 70);
  for (int i = 0; i < 5000; ++i) {
    const double value = std::ldexp(mantissa(generator), exponent(generator));
    values.push_back(i % 2 == 0 ? value : -value);
    // Quarters, eighths and sixteenths land exactly on ties at one to three decimals.
    values.push_back(std::ldexp(std::floor(value * 16), -4));
  }
  for (const double value : values) {
    for (std::uint64_t precision = 0; precision <= 5; ++precision) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << value << " at " << precision);
      std::array<char, 400> expected{};
      const auto end = std::to_chars(expected.data(), expected.data() + expected.size(), value,
                                     std::chars_format::fixed, static_cast<int>(precision))
                           .ptr;
      std::string out;
      appendFixed(out, value, precision, 0);
      EXPECT_EQ(out, std::string_view(expected.data(), static_cast<std::size_t>(end - expected.data())));
    }
  }
}

TEST(AppendFixedTest, SmallestDoubleAtTheHighestPrecision) {
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  ASSERT_EQ(labelPrecision(0, kTiny), kMaxLabelPrecision);
  std::string out;
  appendFixed(out, kTiny, kMaxLabelPrecision, 0);
  EXPECT_EQ(out, "0." + std::string(323, '0') + "49");
  EXPECT_THROW(appendFixed(out, kTiny, kMaxLabelPrecision + 1, 0), std::invalid_argument);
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
