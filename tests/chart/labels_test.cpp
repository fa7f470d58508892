/*
 * Checks the text of the axis labels from three sides: how many decimals a value range calls for,
 * how the finished labels line up in a drawn chart, and how a single number is written out.
 * labelPrecision turns the smallest and largest value into a decimal count, and appendFixed writes
 * a value with such a count. The writer is held to the text of std::to_chars, so its rounding has
 * to follow the exact binary value.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/internal.h"
#include "chart_text.h"

namespace chart {
namespace {


TEST(LabelPrecisionTest, DecimalsFollowTheLargerMagnitude) {
  struct Case {
    std::string_view name;
    double minimum;
    double maximum;
    std::uint64_t expected;
  };
  // The larger absolute value decides, so -300 beside 5 counts as 300. Above 100 no decimals are
  // left, and from 1 to 100 there are two. Below 1 the whole part of the negative logarithm is
  // added: 0.005 has a logarithm near -2.3 and gets 2 + 2 = 4.
  const Case cases[] = {
      {"230", 229, 230, 0},       {"50", 10, 50, 2},          {"1", 0.5, 1, 2},
      {"0.5", 0.25, 0.5, 2},      {"0.05", 0.02, 0.05, 3},    {"0.005", 0.001, 0.005, 4},
      {"0.0005", 0, 0.0005, 5},   {"all zero", 0, 0, 2},      {"just above 100", 99, 101, 0},
      {"negative side larger", -300, 5, 0},
      // The logarithm of exactly 100 is 2, not above it.
      {"exactly 100", 50, 100, 2},         {"exactly -100 on the negative side", -100, 5, 2},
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
  // Six rows from 231.6 down to 230 lie 0.32 apart: 231.6, 231.28, 230.96, 230.64, 230.32, 230.
  // Without decimals three of them read 231, so repeated labels are expected output.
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
      {"exactly 100 keeps them", {98, 100}, 2, {" 100.00", "  99.00", "  98.00"}},
      {"hundredths get three decimals", {0.02, 0.05}, 3, {" 0.050", " 0.040", " 0.030", " 0.020"}},
      {"thousandths get four decimals", {0.001, 0.004}, 3, {" 0.0040", " 0.0030", " 0.0020", " 0.0010"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chart_test::Labels(Plot(c.values, {Height(c.height)})), c.labels);
  }
}

TEST(AxisLabelsTest, OnePriceIsOneRow) {
  // The first of the ten points is the axis marker, which leaves nine dashes. A zero range needs
  // one row whatever the height.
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
  // Values such as 0.625 are exact in binary and lie precisely between two results, so the even
  // last digit wins: 0.62, but 0.38 for 0.375.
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
  // The fixed seed makes a failure repeatable with the same standard library.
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
      // The longest text is that of the largest negative double at five decimals: a sign, 309
      // digits, a point and 5 digits, 316 characters. The buffer cannot run out, so the error code
      // of to_chars needs no check.
      std::array<char, 400> expected{};
      const auto end = std::to_chars(expected.data(), expected.data() + expected.size(), value,
                                     std::chars_format::fixed, static_cast<int>(precision))
                           .ptr;
      std::string out;
      appendFixed(out, value, precision, 0);
      // to_chars writes no terminating zero, so the length has to come from its end pointer.
      EXPECT_EQ(out, std::string_view(expected.data(), static_cast<std::size_t>(end - expected.data())));
    }
  }
}

TEST(AppendFixedTest, SmallestDoubleAtTheHighestPrecision) {
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  ASSERT_EQ(labelPrecision(0, kTiny), kMaxLabelPrecision);
  std::string out;
  appendFixed(out, kTiny, kMaxLabelPrecision, 0);
  // The value is about 4.94e-324, so its first digit stands at decimal 324. 323 zeros and two
  // digits make 325 decimals, the highest count accepted; one more throws.
  EXPECT_EQ(out, "0." + std::string(323, '0') + "49");
  EXPECT_THROW(appendFixed(out, kTiny, kMaxLabelPrecision + 1, 0), std::invalid_argument);
}

}  // namespace
}  // namespace chart
