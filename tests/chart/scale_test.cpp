/*
 * Checks the arithmetic that maps values to chart rows. fixScale finds the range with the NaN left
 * out, takes the height from the config or works one out, and returns the ratio with the rounded
 * row numbers of both ends; rowMagnitude goes back from a row to its value. The rounding, range
 * and height helpers are tested on their own as well. For rounding, a second version built on
 * integer operations serves as the reference.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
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

// Wraps one list as the span of spans that fixScale takes. The config is passed by reference
// because fixScale writes the height it settles on back into it, which the callers check.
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
  // For 230 to 231.6 at height 5 the ratio is 5 / 1.6 = 3.125. The ends scale to 718.75 and 723.75
  // and round to 719 and 724, five rows apart. With automatic height, 1.6 is cut to 1 and the
  // ratio is 0.625.
  const Case cases[] = {
      {"two prices, height 5", {230, 231.6}, 5, 3.125, 719, 724, 5},
      {"two prices, automatic height", {230, 231.6}, 0, 0.625, 144, 145, 1},
      {"one price: ratio 1, height unused", {230}, 5, 1, 230, 230, 5},
      {"values -5 and 5", {-5, 5}, 4, 0.4, -2, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh config for each case keeps a height written back by one case out of the next.
    config cfg;
    cfg.Height = c.height;
    const std::optional<Scale> scale = ScaleOf(c.values, cfg);
    ASSERT_TRUE(scale.has_value());
    // 231.6 has no exact binary form, so the ratio can only be compared within a tolerance.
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
  // The two end rows must return the original values exactly, while the rows between may carry
  // rounding error.
  EXPECT_EQ(rowMagnitude(*scale, 0), 231.6);
  EXPECT_EQ(rowMagnitude(*scale, scale->rows), 230);
}

TEST(RoundTest, RoundsHalvesAwayFromZero) {
  struct Case {
    std::string_view name;
    double input;
    double expected;
  };
  // The value just below one half catches the shortcut floor(x + 0.5): the sum rounds up to 1 and
  // the result would be 1 instead of 0.
  const Case cases[] = {
      {"positive half", 2.5, 3},
      {"negative half", -2.5, -3},
      {"below half", 2.4, 2},
      {"negative below half", -2.4, -2},
      {"largest double below one half", 0.49999999999999994, 0},
      {"whole number", 7, 7},
      {"half just below 2^52", 4503599627370495.5, 4503599627370496},
      {"negative half just below 2^52", -4503599627370495.5, -4503599627370496},
      {"whole from 2^52 on", 4503599627370497, 4503599627370497},
      {"large value", 1e300, 1e300},
      {"positive infinity", kInf, kInf},
      {"negative infinity", -kInf, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(round(c.input), c.expected);
  }
  EXPECT_TRUE(std::isnan(round(kNaN)));
  // -0.0 equals 0.0 in a comparison, so the sign has to be read from the bit.
  EXPECT_TRUE(std::signbit(round(-0.0)));
  EXPECT_TRUE(std::signbit(round(-0.4)));
}

// Half away from zero worked out on the bits alone, with integers: the 53-bit significand shifted by the
// exponent, the bits shifted out compared with one half. No floating-point rounding and no C library, so
// it holds everywhere (the C library's round does not: mingw-w64's rounds 0.49999999999999994 to 1).
double RoundedOnTheBits(double input) {
  const auto bits = std::bit_cast<std::uint64_t>(input);
  const std::uint64_t sign = bits & (std::uint64_t{1} << 63);
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  // From this exponent on the lowest significand bit is worth at least 1, so no fraction is left
  // to round.
  if (exponent >= 1023 + 52) return input;                  // whole already, infinite or NaN
  if (exponent < 1022) return std::bit_cast<double>(sign);  // below one half: a zero of the same sign
  // The stored 52 bits lack the leading 1 of a normal number. Adding it is valid here because
  // zeros and subnormals have already returned.
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int fractionBits = 1023 + 52 - exponent;  // 1 to 53
  // For 2.5 the exponent is 1024 and 51 bits are fraction: the shift leaves 2, the fraction is
  // exactly half, and the result becomes 3. For 0.5 the shift by 53 leaves 0.
  std::uint64_t whole = significand >> fractionBits;
  const std::uint64_t fraction = significand & ((std::uint64_t{1} << fractionBits) - 1);
  // The sign is set aside, so counting an exact half as "up" moves both signs away from zero.
  if (fraction >= std::uint64_t{1} << (fractionBits - 1)) ++whole;
  // The whole part is at most 2^52, so the conversion to double is exact.
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(static_cast<double>(whole)) | sign);
}

// Exact to the bit for every double: halves and their neighbours at every magnitude up to 2^54, and a
// spread of bit patterns over every exponent.
TEST(RoundTest, IsExactForEveryDouble) {
  std::vector<double> inputs{0.0, -0.0, kInf, -kInf, std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  // The steps run 0, 1, 2, 3, 4, 9, 19, 39 and so on, which reaches each magnitude without walking
  // through every integer.
  for (double whole = 0; whole <= 0x1p54; whole = whole < 4 ? whole + 1 : whole * 2 + 1) {
    for (const double half : {whole + 0.5, whole - 0.5, whole}) {
      for (const double near : {std::nextafter(half, -kInf), half, std::nextafter(half, kInf)}) {
        inputs.push_back(near);
        inputs.push_back(-near);
      }
    }
  }
  std::mt19937_64 bits(19);
  for (int i = 0; i < 100'000; ++i) inputs.push_back(std::bit_cast<double>(bits()));
  for (const double input : inputs) {
    // Random bit patterns include NaN, whose payload bits are not part of what is compared.
    if (std::isnan(input)) continue;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(round(input)), std::bit_cast<std::uint64_t>(RoundedOnTheBits(input)))
        << std::hexfloat << input;
  }
}

TEST(MinMaxFloat64SliceTest, SkipsNaN) {
  struct Case {
    std::string_view name;
    std::vector<double> v;
    double min;
    double max;
  };
  // A list with only NaN gives a minimum above its maximum, which no real value can produce, so
  // callers can recognise it.
  const Case cases[] = {
      {"plain values", {3, 1, 2}, 1, 3},
      {"a NaN is skipped", {kNaN, 2}, 2, 2},
      {"only NaN", {kNaN}, kInf, -kInf},
      {"infinities count", {1, -kInf, kInf}, -kInf, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [min, max] = minMaxFloat64Slice(c.v);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
  }
}

TEST(MinMaxFloat64SliceTest, RejectsAnEmptyList) {
  const std::vector<double> empty;
  try {
    (void)minMaxFloat64Slice(empty);
    ADD_FAILURE() << "an empty list was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Empty slice");
  }
}

TEST(CalculateHeightTest, PicksRowsFromTheRange) {
  struct Case {
    std::string_view name;
    double interval;
    std::int64_t expected;
  };
  // From 1 on the range is simply cut to a whole number. Below 1 it is divided by its power of
  // ten: 0.25 gives 2.5 and then 2, while quotients under 2 round up, so 0.15 gives 1.5 and then
  // 2. 0.3 / 0.1 comes out just below 3, which is why 2 is expected.
  const Case cases[] = {
      {"one", 1, 1},
      {"truncated above one", 7.9, 7},
      {"truncated above a hundred", 120.5, 120},
      {"leading digit five", 0.5, 5},
      {"leading digit two", 0.25, 2},
      {"below two rounds up", 0.15, 2},
      {"exactly a power of ten", 0.1, 1},
      {"below two a decade lower", 0.012, 2},
      {"0.2", 0.2, 2},
      {"0.19 rounds up", 0.19, 2},
      {"0.05", 0.05, 5},
      {"just below one", 0.9999, 9},
      {"0.3 divides to just below 3", 0.3, 2},
      {"0.7 divides to just below 7", 0.7, 6},
      // ln × 0.4342944819032518 is just below -29 here, where std::log10 gives -29 exactly.
      {"logarithm just below a whole decade", 9.999999999999998e-30, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(calculateHeight(c.interval), c.expected);
  }
}

TEST(CalculateHeightTest, DefinedOutsideItsContract) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string_view name;
    double interval;
    std::int64_t expected;
  };
  // Converting a double of 2^63 or more to a 64-bit integer is undefined in C++, so the result has
  // to be capped before the conversion.
  const Case cases[] = {
      {"zero", 0, 0},
      {"NaN", kNaN, 0},
      {"negative", -1, 0},
      {"infinity saturates", kInf, kMax},
      {"2^63 saturates", 9223372036854775808.0, kMax},
      {"largest double below 2^63", 9223372036854774784.0, 9223372036854774784},
      {"too small for its power of ten", 5e-324, 0},
      {"far below the exact powers of ten", 3.5e-300, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(calculateHeight(c.interval), c.expected);
  }
}

}  // namespace
}  // namespace chart
