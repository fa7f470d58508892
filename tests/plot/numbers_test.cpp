/*
 * Checks how numbers become short text: doubles, exact decimals and rows of axis ticks, and how
 * wide that text is. Tables of expected strings fix the plain, prefixed and exponent forms and the
 * points where one gives way to the next; a sweep over the range of doubles then holds the default
 * form to eight characters. The sweep measures with TextWidth, because a prefix such as µ takes
 * more bytes than characters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "plot/screen/numbers.h"

namespace plot {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(FormatNumber, EachMagnitudeInItsForm) {
  struct Case {
    std::string_view name;
    double value;
    int significant;
    std::string_view expected;
  };
  // The form is chosen after rounding: 9999.5 at four digits becomes 10000 and so 10k, while 1234
  // at one digit stays plain as 1000. Exponent form gives up digits to fit eight characters:
  // -1.845e19 would take nine, hence -1.84e19. The last literal, 2^53 + 1, has no double of its
  // own and is already 2^53 when FormatNumber gets it, so the text ends in 2.
  const Case cases[] = {
      {"zero", 0, 4, "0"},
      {"negative zero is zero", -0.0, 4, "0"},
      {"NaN is a dash", std::numeric_limits<double>::quiet_NaN(), 4, "-"},
      {"infinity", kInfinity, 4, "inf"},
      {"negative infinity", -kInfinity, 4, "-inf"},
      {"a whole number", 5, 4, "5"},
      {"trailing zeros dropped", 2.5, 4, "2.5"},
      {"rounded to four digits", 3.14159265, 4, "3.142"},
      {"rounded to six digits", 3.14159265, 6, "3.14159"},
      {"the largest plain number", 9999, 4, "9999"},
      {"1234 stays whole", 1234, 4, "1234"},
      {"rounding up into the next form", 9999.5, 4, "10k"},
      {"ten thousand", 12345.6, 4, "12.35k"},
      {"ties round to even", 12345, 4, "12.34k"},
      {"a million", 2.5e6, 4, "2.5M"},
      {"giga", 7.25e9, 4, "7.25G"},
      {"tera", -3e12, 4, "-3T"},
      {"the largest prefixed number", 999.94e15, 4, "999.9P"},
      {"1e18 is in exponent form", 1e18, 4, "1e18"},
      {"2^64 - 1", 18446744073709551615.0, 4, "1.845e19"},
      {"2^64 - 1 negative loses a digit to the sign", -18446744073709551615.0, 4, "-1.84e19"},
      {"1e200", 1e200, 4, "1e200"},
      {"the largest double", std::numeric_limits<double>::max(), 4, "1.8e308"},
      {"hundredths are plain", 0.05, 4, "0.05"},
      {"the smallest plain number", -0.01234, 4, "-0.01234"},
      {"thousandths take milli", 0.005, 4, "5m"},
      {"micro", 0.00012, 4, "120µ"},
      {"nano, never -0.00000010", -2e-7, 4, "-200n"},
      {"pico", 1.5e-12, 4, "1.5p"},
      {"below pico is exponent form", 9.99e-13, 4, "9.99e-13"},
      {"1e-300", 1e-300, 4, "1e-300"},
      {"3e-300", 3e-300, 4, "3e-300"},
      {"exponent form keeps what fits 8 characters", 1.2345e-300, 4, "1.2e-300"},
      {"and the sign takes a digit more", -1.2345e-300, 4, "-1e-300"},
      {"the smallest double", std::numeric_limits<double>::denorm_min(), 4, "4.9e-324"},
      {"one significant digit", 1234, 1, "1000"},
      {"one significant digit, rounded into the next form", 9876, 1, "10k"},
      {"an integer 2^53 + 1 at full precision", 9007199254740993.0, 17, "9.007199254740992P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatNumber(c.value, c.significant), c.expected);
  }
}

TEST(FormatNumber, FourDigitsNeverTakeMoreThanEightCharacters) {
  // Every decade from the smallest double to the largest, positive and negative, at several mantissas.
  for (int exponent = -323; exponent <= 308; ++exponent) {
    // 9.9999 rounds up into the next decade, 1.2345 and 5.5555 have a digit more than four, and
    // 1.0 leaves only zeros to drop.
    for (const double mantissa : {1.0, 1.2345, 5.5555, 9.9999}) {
      for (const double sign : {1.0, -1.0}) {
        const double value = sign * mantissa * std::pow(10.0, exponent);
        // 5.5555 and 9.9999 at exponent 308 pass the largest double, about 1.8e308, and become
        // infinite, so the sweep leaves them out.
        if (std::isinf(value) || value == 0) continue;
        const std::string text = FormatNumber(value);
        EXPECT_LE(TextWidth(text), 8u) << value << " is " << text;
      }
    }
  }
}

TEST(FormatDecimal, ExactValuesTrailingZerosDropped) {
  struct Case {
    std::string_view name;
    // Digits and a power of ten: {25, -1} is 25 times 0.1, or 2.5, and {-2, -7} is -0.0000002,
    // written -200n.
    Decimal value;
    std::string_view expected;
  };
  const Case cases[] = {
      {"zero", {0, 5}, "0"},
      {"two and a half", {25, -1}, "2.5"},
      {"zeros in the digits dropped", {500, -2}, "5"},
      {"a thousand", {1, 3}, "1000"},
      {"ten thousand", {1, 4}, "10k"},
      {"milli", {5, -3}, "5m"},
      {"exponent form", {1, 19}, "1e19"},
      {"negative", {-2, -7}, "-200n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatDecimal(c.value), c.expected);
  }
}

TEST(FormatTicks, MultiplesOfAStepWrittenAlike) {
  struct Case {
    std::string_view name;
    std::int64_t first;
    std::int64_t last;
    Decimal step;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"whole steps", 0, 4, {20, 0}, {"0", "20", "40", "60", "80"}},
      {"a step of 2.5 gives every label its decimal", -1, 3, {25, -1}, {"-2.5", "0", "2.5", "5.0", "7.5"}},
      {"hundredths", 0, 2, {5, -2}, {"0", "0.05", "0.10"}},
      {"the largest decides the prefix", 0, 4, {5, 3}, {"0", "5k", "10k", "15k", "20k"}},
      {"a prefix with decimals", 3, 5, {25, 2}, {"7.5k", "10.0k", "12.5k"}},
      {"below a hundredth", -2, 2, {5, -4}, {"-1.0m", "-0.5m", "0", "0.5m", "1.0m"}},
      {"narrow steps far from zero", 3998, 4000, {5, 0}, {"19.990k", "19.995k", "20.000k"}},
      {"exponent form gives each label its own exponent", 0, 3, {5, -301},
       {"0", "5e-301", "1.0e-300", "1.5e-300"}},
      {"exponent form of large numbers", 183, 185, {1, 17}, {"1.83e19", "1.84e19", "1.85e19"}},
      {"exponent form of negative numbers", -2, -1, {1, 200}, {"-2e200", "-1e200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatTicks(c.first, c.last, c.step), c.expected);
  }
}

TEST(TextWidth, CountsCharactersNotBytes) {
  EXPECT_EQ(TextWidth("120µ"), 4u);
  EXPECT_EQ(TextWidth("-0.01234"), 8u);
  EXPECT_EQ(TextWidth(""), 0u);
}

}  // namespace
}  // namespace plot
