/*
 * Checks how an axis is planned from the lowest and highest value, the user's limits and the rows
 * at hand, and how data is fitted to those limits. Tables of exact labels pin down the choice of
 * steps, prefixes and exponents on linear and log scales. A sweep over nearly the whole range of a
 * double then checks rules that hold whatever the labels are, working out from the axis's own low,
 * high and steps which value a row stands for. The last tests cover clipping, the gaps a log scale
 * leaves, and the places that values take on the axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plot/screen/axis.h"
#include "plot/screen/numbers.h"

namespace plot {
namespace {

// As the lowest value, with -kNone as the highest, this stands for "no values": the lowest is then
// above the highest. The clip cases also use it as a real infinity in the data.
constexpr double kNone = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so tests that meet a gap have to ask std::isnan.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// The labels top row first, joined by "|": an unlabelled row shows as nothing between two bars.
std::string Joined(const std::vector<std::string>& labels) {
  std::string text;
  // The bar goes before every label but the first, so {"80", "", "60"} gives "80||60" and the
  // number of rows can be read off the text.
  for (std::size_t i = 0; i < labels.size(); ++i) text.append(i > 0 ? "|" : "").append(labels[i]);
  return text;
}

AxisLimits Bounds(std::optional<double> min, std::optional<double> max, bool clip = false) {
  return {.min = min, .max = max, .clip = clip, .log = false};
}

// A log axis without bounds; cases that need a bound as well spell out the whole AxisLimits.
AxisLimits Log() { return {.min = std::nullopt, .max = std::nullopt, .clip = false, .log = true}; }

TEST(PlanAxis, LabelsAtRoundValuesOnTheirRows) {
  struct Case {
    std::string_view name;
    double lowest;
    double highest;
    AxisLimits limits;
    std::int64_t rows;
    std::string_view labels;  // top row first
  };
  // The label step depends on the rows. For 0 to 79.92, 12 rows give labels 20 apart on every
  // other row, 9 rows in all; 20 rows give labels 10 apart on 17 rows. `rows` can be exceeded in
  // the smallest charts: 1 asked for gives 3, and the range of every double in 3 gives 5.
  const Case cases[] = {
      {"0 to 79.92 in 12 rows: a label every other row", 0, 79.92, {}, 12, "80||60||40||20||0"},
      {"the same in 20 rows: finer steps", 0, 79.92, {}, 20, "80||70||60||50||40||30||20||10||0"},
      {"fractions with the one decimal the step needs", 0, 1, {}, 12, "1.0||0.8||0.6||0.4||0.2||0"},
      {"a narrow range: no two labels alike", 0.048, 0.0485, {}, 12,
       "0.0485||0.0484||0.0483||0.0482||0.0481||0.0480"},
      {"negative values, far from zero", -30, -12, {}, 12, "-10|||||-20|||||-30"},
      {"around zero in the fewest rows, no -0", -0.1, 0.1, {}, 3, "0.1|0|-0.1"},
      {"fewer rows than that give 3", -0.1, 0.1, {}, 1, "0.1|0|-0.1"},
      {"near -2e-7: nano, not -0.00000010", -2e-7, 1e-7, {}, 10, "100n|||0|||-100n|||-200n"},
      {"up to 1e12: tera, not 3000000000000", 0, 1e12, {}, 12, "1.0T||0.8T||0.6T||0.4T||0.2T||0"},
      {"across 10k: the prefix of the largest", 9990, 10010, {}, 12, "10.01k|||||10.00k|||||9.99k"},
      {"near 1e-300: exponent form", 1e-300, 3e-300, {}, 12, "3e-300|||||2e-300|||||1e-300"},
      {"a constant 1e200 around its leading digit", 1e200, 1e200, {}, 12,
       "1.5e200|1.4e200|1.3e200|1.2e200|1.1e200|1.0e200|9e199|8e199|7e199|6e199|5e199"},
      {"a constant 2^64 - 1 is drawn", 18446744073709551615.0, 18446744073709551615.0, {}, 12,
       "2.4e19|2.3e19|2.2e19|2.1e19|2.0e19|1.9e19|1.8e19|1.7e19|1.6e19|1.5e19|1.4e19|1.3e19"},
      {"a constant 0", 0, 0, {}, 12, "1|||||0|||||-1"},
      {"the range of every double: a few rows more than asked for", -1.7e308, 1.7e308, {}, 3,
       "2e308|1e308|0|-1e308|-2e308"},
      {"bounds widen the range", 1, 3, Bounds(0, 10), 12, "10||8||6||4||2||0"},
      {"a bound alone, without values", kNone, -kNone, Bounds(std::nullopt, 5), 12,
       "5.5|5.4|5.3|5.2|5.1|5.0|4.9|4.8|4.7|4.6|4.5"},
      {"values cut at a hard maximum: widened below it only", 50, 50, Bounds(std::nullopt, 50, true), 12,
       "50||48||46||44||42||40"},
      {"log: powers of ten and their 2 and 5 multiples", 3, 700, Log(), 20,
       "1000||500||200||100||50||20||10||5||2||1"},
      {"log in fewer rows: the powers of ten", 3, 700, Log(), 8, "1000||100||10||1"},
      {"log of one value: the decade around it", 5, 5, Log(), 20, "10||||||5|||||||2||||||1"},
      {"log over 600 decades: every 50th", 1e-300, 1e300, Log(), 20,
       "1e300|1e250|1e200|1e150|1e100|1e50|1|1e-50|1e-100|1e-150|1e-200|1e-250|1e-300"},
      {"log with a bound", 20, 30, AxisLimits{.min = 1e-3, .max = std::nullopt, .clip = false, .log = true}, 12,
       "100||10||1||0.1||0.01||1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Axis> axis = PlanAxis(c.lowest, c.highest, c.limits, c.rows);
    // The axis is read through the optional right after this, so a missing one has to end the test
    // here.
    ASSERT_TRUE(axis);
    EXPECT_EQ(Joined(axis->labels), c.labels);
    // There is a label for every row, empty or not, while `steps` counts the spaces between rows:
    // 9 rows are 8 steps.
    EXPECT_EQ(axis->labels.size(), static_cast<std::size_t>(axis->steps) + 1);
  }
}

// Without values a usable bound is still enough for an axis, as the table above shows for a
// maximum of 5; these are the cases where not even that is left.
TEST(PlanAxis, NothingToDraw) {
  EXPECT_FALSE(PlanAxis(kNone, -kNone, {}, 12)) << "no value and no bound";
  EXPECT_FALSE(PlanAxis(kNone, -kNone, Log(), 12)) << "no positive value on a log scale";
  // Both bounds are given, but neither -1 nor 0 has a logarithm, so they count for nothing.
  EXPECT_FALSE(PlanAxis(kNone, -kNone, AxisLimits{.min = -1, .max = 0, .clip = false, .log = true}, 12))
      << "bounds a log scale cannot show";
}

// Whatever the values and the rows: every label fits, none is alike or "-0", each sits on the row that
// stands for its value, a label comes at least every few rows, the values lie within the axis, and the
// chart keeps to the rows given.
TEST(PlanAxis, EveryAxisKeepsItsPromises) {
  std::vector<std::pair<double, double>> ranges;
  // 126 powers of ten by five shapes by six row counts. At the low end the values are subnormal
  // and lose digits: at 1e-320 the shape 1.0 to 1.0001 collapses to a single double. At the top,
  // 123.4 times 1e305 still fits in a double.
  for (int exponent = -320; exponent <= 305; exponent += 5) {
    const double scale = std::pow(10.0, exponent);
    // The shapes: from zero, across zero, a narrow range far from zero, a constant, and a range
    // that is almost one.
    for (const auto& [low, high] : {std::pair{0.0, 7.3}, {-2.0, 1.0}, {-9.99, -9.98}, {123.4, 123.4}, {1.0, 1.0001}}) {
      ranges.emplace_back(low * scale, high * scale);
    }
  }
  for (const auto& [low, high] : ranges) {
    for (const std::int64_t rows : {3, 5, 12, 20, 47, 200}) {
      // 17 significant digits identify a double exactly, so a failing range can be rebuilt from
      // the message.
      SCOPED_TRACE(std::to_string(rows) + " rows from " + FormatNumber(low, 17) + " to " + FormatNumber(high, 17));
      const std::optional<Axis> axis = PlanAxis(low, high, {}, rows);
      ASSERT_TRUE(axis);
      EXPECT_LE(axis->steps + 1, rows) << Joined(axis->labels);
      // Place gives a position in label steps, like low and high, so the slack of 1e-6 is a
      // fraction of a step and means the same at every scale.
      EXPECT_LE(axis->low, axis->Place(low) + 1e-6);
      EXPECT_GE(axis->high, axis->Place(high) - 1e-6);
      std::set<std::string> seen;
      std::int64_t sinceLabel = 0;
      for (std::int64_t row = 0; row <= axis->steps; ++row) {
        const std::string& label = axis->labels[static_cast<std::size_t>(row)];
        if (label.empty()) {
          // Counts the unlabelled rows in a run, from the top row on; a run has to stay shorter
          // than kMostRowsPerLabel.
          EXPECT_LT(++sinceLabel, kMostRowsPerLabel) << Joined(axis->labels);
          // A row without a label may lie between two multiples of the step, so the checks on its
          // place do not apply.
          continue;
        }
        sinceLabel = 0;
        // Measured as text width and not in bytes, since a prefix such as µ takes more than one
        // byte.
        EXPECT_LE(TextWidth(label), kLongestLabel) << label;
        EXPECT_NE(label, "-0");
        EXPECT_TRUE(seen.insert(label).second) << label << " twice in " << Joined(axis->labels);
        // The row's place, in steps, is a whole number whose multiple of the step the label writes.
        const double place = axis->high - static_cast<double>(row) * (axis->high - axis->low) /
                                              static_cast<double>(axis->steps);
        // Has to hold before the cast below, which would silently cut a fraction off.
        ASSERT_EQ(place, std::round(place));
        const auto multiple = static_cast<std::int64_t>(place);
        const auto bottom = static_cast<std::int64_t>(axis->low);
        // FormatTicks lists the ticks from the bottom up while the axis lists its rows from the
        // top down, hence the index counted from the bottom. `at` throws on a place outside the
        // ticks instead of reading past them.
        EXPECT_EQ(label, FormatTicks(bottom, static_cast<std::int64_t>(axis->high), axis->step)
                             .at(static_cast<std::size_t>(multiple - bottom)));
      }
    }
  }
}

TEST(FitToLimits, ClipCutsAtTheBoundsAndLogLeavesGaps) {
  struct Case {
    std::string_view name;
    AxisLimits limits;
    std::vector<std::vector<double>> data;
    std::vector<std::vector<double>> fitted;
    // Two counts a series: first the values moved to a bound, then those a log scale turned into
    // gaps.
    Fitted counts;
  };
  // A value on a bound is not counted as cut, nor is a gap that was there before. With log and
  // clip together a value of zero or less becomes a gap and is not raised to the minimum: from -1,
  // 0.5 and 200 only the last two count as cut.
  const Case cases[] = {
      {"no limits change nothing", {}, {{-1, 5, kGap}}, {{-1, 5, kGap}}, {{0}, {0}}},
      {"bounds without clip change nothing", Bounds(0, 1), {{-1, 5}}, {{-1, 5}}, {{0}, {0}}},
      {"clip: beyond the bounds to the bounds, infinities too",
       Bounds(0, 10, true),
       {{-1, 5, 11, kGap}, {kNone, -kNone, 10}},
       {{0, 5, 10, kGap}, {10, 0, 10}},
       {{2, 2}, {0, 0}}},
      {"clip with one bound", Bounds(std::nullopt, 3, true), {{-100, 4}}, {{-100, 3}}, {{1}, {0}}},
      {"log: zero and below are gaps", Log(), {{0, -2, 3}, {1}}, {{kGap, kGap, 3}, {1}}, {{0, 0}, {2, 0}}},
      {"log and clip", AxisLimits{.min = 1, .max = 100, .clip = true, .log = true}, {{-1, 0.5, 200}},
       {{kGap, 1, 100}}, {{2}, {1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FitToLimits changes the data in place, so it gets a copy of the constant case.
    std::vector<std::vector<double>> data = c.data;
    EXPECT_EQ(FitToLimits(data, c.limits), c.counts);
    ASSERT_EQ(data.size(), c.fitted.size());
    for (std::size_t s = 0; s < data.size(); ++s) {
      ASSERT_EQ(data[s].size(), c.fitted[s].size());
      for (std::size_t i = 0; i < data[s].size(); ++i) {
        EXPECT_TRUE(data[s][i] == c.fitted[s][i] || (std::isnan(data[s][i]) && std::isnan(c.fitted[s][i])))
            << "series " << s << " point " << i << ": " << data[s][i];
      }
    }
  }
}

TEST(Axis, PlacesCountStepsOrDecades) {
  const Axis linear = *PlanAxis(0, 79.92, {}, 12);
  // The labels are 20 apart, so 60 is three steps above zero, whatever number of rows lies
  // between.
  EXPECT_EQ(linear.Place(60), 3);
  EXPECT_EQ(linear.LabelWidth(), 2u);
  const Axis log = *PlanAxis(3, 700, Log(), 20);
  // On a log axis a place is the power of ten, and zero or less has none: it gives NaN, like a
  // gap.
  EXPECT_EQ(log.Place(100), 2);
  EXPECT_TRUE(std::isnan(log.Place(0)));
  EXPECT_TRUE(std::isnan(log.Place(-5)));
  EXPECT_EQ(log.LabelWidth(), 4u);
}

}  // namespace
}  // namespace plot
