/*
 * Checks the small numeric helpers directly, without a config or a chart: resampling, rounding,
 * finding the range and choosing a height. The functions are called with literal input and share
 * no state, so the tests can run in any order. Together they fix the treatment of special values:
 * NaN is a gap, infinity is an ordinary extreme, and an empty list is an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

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
  // A point that lands on a value must take it directly. In {1, 2, NaN} the middle point is
  // exactly the 2; mixing in its right neighbour with weight 0 would still give NaN, since 0 × NaN
  // is NaN. In {1, NaN, 3} the points at 0.5 and 1.5 do lie beside the gap and become NaN.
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
    // The helper is needed because the expected lists contain NaN, which never compares equal to
    // itself.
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
          // The inner handler checks the message and passes the exception on; EXPECT_THROW by
          // itself only looks at the type.
          EXPECT_STREQ(e.what(), "Empty slice");
          throw;
        }
      },
      std::invalid_argument);
  // A count below one is refused, while a count of one is accepted and yields two points.
  EXPECT_THROW((void)interpolateArray(some, 0), std::invalid_argument);
  EXPECT_THROW((void)interpolateArray(some, -3), std::invalid_argument);
}

TEST(LinearInterpolateTest, TakesTheDifferenceFirst) {
  EXPECT_EQ(linearInterpolate(1, 3, 0.5), 2);
  EXPECT_EQ(linearInterpolate(4, 4, 0.25), 4);
  // Weighting the two ends instead would give 0 here; the difference itself overflows.
  EXPECT_EQ(linearInterpolate(1e308, -1e308, 0.5), -kInf);
}

TEST(RoundTest, RoundsHalvesAwayFromZero) {
  struct Case {
    std::string_view name;
    double input;
    double expected;
  };
  // Whole numbers from 2^52 on must pass through untouched. Adding 0.5 to 4503599627370497 lands
  // between two doubles and rounds to the even one, ending in 498, so a plain "add half and cut"
  // would change a value that was already whole.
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
  EXPECT_TRUE(std::signbit(round(-0.0)));
  // -0.4 rounds to zero but keeps its minus sign, which only the sign bit reveals.
  EXPECT_TRUE(std::signbit(round(-0.4)));
}

TEST(MinMaxFloat64SliceTest, SkipsNaN) {
  struct Case {
    std::string_view name;
    std::vector<double> v;
    double min;
    double max;
  };
  // Infinities take part in the range, so a caller has to check for them itself. NaN has no order
  // and drops out, even as the first element.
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
    // Reached only if the call returned. An empty list must throw, unlike a list of NaN, which
    // returns an inverted pair.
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
  // The leading digit sets the height for ranges below 1: 0.05 is 5 hundredths and gives 5, and
  // 0.012 is 1.2 hundredths and is raised to 2. An exact power of ten such as 0.1 stays at 1. In
  // the last case the logarithm falls just under -29, so the divisor is 1e-30 and the digit is 9.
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
  // Ranges that are not above zero give 0 rows, and so does 5e-324, whose power of ten, 1e-324, is
  // too small for a double and becomes zero. At the upper end the largest double below 2^63 still
  // converts exactly, and anything from 2^63 on stays at the integer maximum.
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
