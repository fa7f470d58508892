#include "plot/screen/axis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "plot/screen/numbers.h"

namespace plot {
namespace {

constexpr std::int64_t kFewestRows = 3;
constexpr double kLargest = std::numeric_limits<double>::max();
// A value within this fraction of a step of a multiple is taken for the multiple, so that 0.3 / 0.1
// (2.9999999999999996) starts an axis at 3 steps, not 2.
constexpr double kTolerance = 1e-9;
// Multiples of a step beyond this many could not be told apart in 8 characters.
constexpr double kMostMultiples = 1e9;
// Exponents of the steps tried above the first: enough for labels to part from the values' magnitude,
// which a double's 17 digits keep within 10^17 of their range.
constexpr int kExponentsTried = 24;
// Most multiples an axis is given when no step fits the rows: a few rows more than asked for.
constexpr std::int64_t kFewestMultiples = 8;
// A label on every row is allowed, but a label every other row or less reads better; and more than
// kFewRows rows from one label to the next only where the labels cannot come closer (in 8 characters).
constexpr double kEveryRowCost = 0.1;
constexpr std::int64_t kFewRows = 4;
constexpr double kRowBeyondFewCost = 0.1;
// Labels at the two ends only leave the eye no value between them.
constexpr double kEndsOnlyCost = 0.05;

// The steps' mantissas as decimals (2.5 as 25 × 10^-1), the less simple costing more.
struct StepKind {
  Decimal mantissa;
  double cost;
};
constexpr std::array<StepKind, 4> kStepKinds{{{{1, 0}, 0.0}, {{2, 0}, 0.03}, {{25, -1}, 0.05}, {{5, 0}, 0.02}}};

// Decade steps of a log axis too short for a label at every power of ten.
constexpr std::array<std::int64_t, 10> kDecadeSteps{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
// Rows a decade needs before its 2 and 5 multiples are labelled: then each has its own row.
constexpr std::int64_t kRowsForMultiples = 4;

// 10^exponent, exactly for the exponents a double holds exactly (0 to 22), 0 below the subnormals.
double PowerOfTen(int exponent) {
  static constexpr std::array<double, 23> kExact{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exponent >= 0 && exponent < static_cast<int>(kExact.size())) return kExact[static_cast<std::size_t>(exponent)];
  return std::pow(10.0, exponent);
}

// The double nearest `value`, computed so that negative exponents divide by an exact power of ten.
double ValueOf(Decimal value) {
  const auto digits = static_cast<double>(value.digits);
  if (value.exponent >= 0) return digits * PowerOfTen(value.exponent);
  // Below 1e-300 in two divisions, so that neither power overflows.
  if (value.exponent < -300) return digits / PowerOfTen(-value.exponent - 300) / 1e300;
  return digits / PowerOfTen(-value.exponent);
}

std::vector<std::string> RowLabels(std::int64_t steps) { return std::vector<std::string>(static_cast<std::size_t>(steps) + 1); }

// A linear axis of multiples j0..j1 of `step`, `perStep` rows from one to the next.
struct Linear {
  Decimal step;
  double unit = 0;
  std::int64_t j0 = 0;
  std::int64_t j1 = 0;
  std::int64_t perStep = 0;
  std::vector<std::string> ticks;  // the labels of j0..j1, lowest first
};

Axis AxisOf(const Linear& plan) {
  Axis axis;
  axis.low = static_cast<double>(plan.j0);
  axis.high = static_cast<double>(plan.j1);
  axis.steps = (plan.j1 - plan.j0) * plan.perStep;
  axis.step = plan.step;
  axis.unit = plan.unit;
  axis.labels = RowLabels(axis.steps);
  for (std::int64_t row = 0; row <= axis.steps; row += plan.perStep) {
    axis.labels[static_cast<std::size_t>(row)] = plan.ticks[static_cast<std::size_t>((axis.steps - row) / plan.perStep)];
  }
  return axis;
}

bool Fits(const std::vector<std::string>& labels) {
  return std::all_of(labels.begin(), labels.end(), [](const std::string& label) { return TextWidth(label) <= kLongestLabel; });
}

// [low, high] with low < high: a single value widened to the unit of its leading digit around it, or away
// from the hard bound it sits at.
std::pair<double, double> Widened(double value, const AxisLimits& limits) {
  if (value == 0) {
    if (limits.clip && limits.max && value >= *limits.max) return {-1, 0};
    if (limits.clip && limits.min && value <= *limits.min) return {0, 1};
    return {-1, 1};
  }
  const double unit = ValueOf({1, static_cast<int>(std::floor(std::log10(std::abs(value))))});
  double low = value - unit / 2;
  double high = value + unit / 2;
  if (limits.clip && limits.max && value >= *limits.max) {
    low = value - unit;
    high = value;
  } else if (limits.clip && limits.min && value <= *limits.min) {
    low = value;
    high = value + unit;
  }
  return {std::max(low, -kLargest), std::min(high, kLargest)};
}

std::optional<Axis> PlanLinear(double low, double high, std::int64_t rows) {
  const auto spare = static_cast<double>(rows - 1);
  // Divided first, so that the range of the largest doubles does not overflow.
  const double rough = high / spare - low / spare;
  const int first = rough > 0 ? static_cast<int>(std::floor(std::log10(rough))) - 1 : -324;

  std::optional<Linear> best;
  double bestScore = -std::numeric_limits<double>::infinity();
  std::optional<Linear> fewest;  // should no step fit the rows: the one of fewest multiples whose labels fit
  for (int exponent = first; exponent <= std::min(first + kExponentsTried, 308); ++exponent) {
    for (const StepKind& kind : kStepKinds) {
      const Decimal step{kind.mantissa.digits, exponent + kind.mantissa.exponent};
      const double unit = ValueOf(step);
      if (!(unit > 0) || !std::isfinite(unit)) continue;
      const double from = low / unit;
      const double to = high / unit;
      if (!(std::abs(from) < kMostMultiples && std::abs(to) < kMostMultiples)) continue;
      const auto j0 = static_cast<std::int64_t>(std::floor(from + kTolerance));
      const auto j1 = std::max(j0 + 1, static_cast<std::int64_t>(std::ceil(to - kTolerance)));
      const std::int64_t perStep = std::min(kMostRowsPerLabel, (rows - 1) / (j1 - j0));
      if (perStep < 1) {
        if (j1 - j0 > kFewestMultiples || (fewest && fewest->j1 - fewest->j0 <= j1 - j0)) continue;
        std::vector<std::string> ticks = FormatTicks(j0, j1, step);
        if (Fits(ticks)) fewest = Linear{step, unit, j0, j1, 1, std::move(ticks)};
        continue;
      }
      // The share of the rows the values span, less the costs of a label on every row and of the step.
      const double filled = (to - from) * static_cast<double>(perStep) / spare;
      const double spacing = perStep == 1 ? kEveryRowCost
                                          : kRowBeyondFewCost * static_cast<double>(std::max<std::int64_t>(0, perStep - kFewRows));
      const double score = filled - spacing - kind.cost - (j1 - j0 == 1 ? kEndsOnlyCost : 0);
      if (score <= bestScore) continue;
      std::vector<std::string> ticks = FormatTicks(j0, j1, step);
      if (!Fits(ticks)) continue;
      best = Linear{step, unit, j0, j1, perStep, std::move(ticks)};
      bestScore = score;
    }
  }
  if (best) return AxisOf(*best);
  if (fewest) return AxisOf(*fewest);
  return std::nullopt;
}

// The exponent of the largest power of ten at most `value` (> 0), or of the smallest at least it.
int DecadeBelow(double value) {
  int exponent = static_cast<int>(std::floor(std::log10(value)));
  // log10 may miss by one near a power: the powers themselves decide.
  if (ValueOf({1, exponent + 1}) <= value) ++exponent;
  if (ValueOf({1, exponent}) > value) --exponent;
  return exponent;
}
int DecadeAbove(double value) {
  const int below = DecadeBelow(value);
  return ValueOf({1, below}) == value ? below : below + 1;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

Axis PlanLog(double low, double high, std::int64_t rows) {
  const int lowest = DecadeBelow(low);
  const int highest = std::max(DecadeAbove(high), lowest + 1);
  std::int64_t every = kDecadeSteps.back();
  for (const std::int64_t decades : kDecadeSteps) {
    if (CeilDiv(highest, decades) - FloorDiv(lowest, decades) <= rows - 1) {
      every = decades;
      break;
    }
  }
  const std::int64_t bottom = FloorDiv(lowest, every) * every;
  const std::int64_t top = CeilDiv(highest, every) * every;
  const std::int64_t labels = (top - bottom) / every;
  const std::int64_t perLabel = std::max<std::int64_t>(1, (rows - 1) / labels);

  Axis axis;
  axis.log = true;
  axis.low = static_cast<double>(bottom);
  axis.high = static_cast<double>(top);
  axis.steps = labels * perLabel;
  axis.labels = RowLabels(axis.steps);
  for (std::int64_t label = 0; label <= labels; ++label) {
    const auto exponent = static_cast<int>(top - label * every);
    axis.labels[static_cast<std::size_t>(label * perLabel)] = FormatDecimal({1, exponent});
  }
  if (every == 1 && perLabel >= kRowsForMultiples) {
    for (std::int64_t decade = bottom; decade < top; ++decade) {
      for (const std::int64_t multiple : {2, 5}) {
        // The row the chart draws this value on: its place rounded, counted from the top.
        const double place = std::log10(static_cast<double>(multiple)) * static_cast<double>(perLabel);
        const std::int64_t above = (decade - bottom) * perLabel + static_cast<std::int64_t>(std::round(place));
        axis.labels[static_cast<std::size_t>(axis.steps - above)] = FormatDecimal({multiple, static_cast<int>(decade)});
      }
    }
  }
  return axis;
}

}  // namespace

AxisLimits LimitsOf(const Settings& settings) {
  return {.min = settings.min, .max = settings.max, .clip = settings.clip, .log = settings.log};
}

Fitted FitToLimits(std::vector<std::vector<double>>& data, const AxisLimits& limits) {
  Fitted fitted{std::vector<std::uint64_t>(data.size()), std::vector<std::uint64_t>(data.size())};
  for (std::size_t s = 0; s < data.size(); ++s) {
    for (double& value : data[s]) {
      if (limits.log && value <= 0) {
        value = std::numeric_limits<double>::quiet_NaN();
        ++fitted.gaps[s];
        continue;
      }
      if (!limits.clip) continue;
      if (limits.min && value < *limits.min) {
        value = *limits.min;
        ++fitted.cut[s];
      } else if (limits.max && value > *limits.max) {
        value = *limits.max;
        ++fitted.cut[s];
      }
    }
  }
  return fitted;
}

double Axis::Place(double value) const {
  if (!log) return value / unit;
  return value > 0 ? std::log10(value) : std::numeric_limits<double>::quiet_NaN();
}

std::size_t Axis::LabelWidth() const {
  std::size_t widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, TextWidth(label));
  return widest;
}

std::optional<Axis> PlanAxis(double lowest, double highest, const AxisLimits& limits, std::int64_t rows) {
  rows = std::max(rows, kFewestRows);
  double low = lowest;
  double high = highest;
  // A bound widens the range outwards; on a log scale only a positive one can.
  for (const std::optional<double>& bound : {limits.min, limits.max}) {
    if (!bound || (limits.log && !(*bound > 0))) continue;
    low = std::min(low, *bound);
    high = std::max(high, *bound);
  }
  if (!(low <= high)) return std::nullopt;
  if (limits.log) return low > 0 ? std::optional<Axis>(PlanLog(low, high, rows)) : std::nullopt;
  if (low == high) std::tie(low, high) = Widened(low, limits);
  return PlanLinear(low, high, rows);
}

}  // namespace plot
