#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "chart/scale.h"

namespace chart {
namespace {

bool fitsInt64(double value) { return value >= -kTwoTo63 && value < kTwoTo63; }

// 10^exponent. Exact powers (|exponent| ≤ 22) come from a table so the result is the same correctly
// rounded value on every C library; only the far exponents depend on std::pow.
double powerOfTen(int exponent) {
  static constexpr std::array<double, 23> kExact{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kLargestExact = static_cast<int>(kExact.size()) - 1;
  if (exponent >= 0 && exponent <= kLargestExact) return kExact[static_cast<std::size_t>(exponent)];
  if (exponent < 0 && exponent >= -kLargestExact) return 1.0 / kExact[static_cast<std::size_t>(-exponent)];
  return std::pow(10.0, exponent);
}

}  // namespace

std::pair<double, double> minMaxFloat64Slice(std::span<const double> v) {
  if (v.empty()) throw std::invalid_argument("Empty slice");
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  for (const double e : v) {
    if (e < min) min = e;
    if (e > max) max = e;
  }
  return {min, max};
}

std::int64_t calculateHeight(double interval) {
  if (interval >= 1) {
    return interval >= kTwoTo63 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(interval);
  }
  if (!(interval > 0)) return 0;
  const double scaleFactor = powerOfTen(static_cast<int>(std::floor(std::log(interval) * kLog10E)));
  if (scaleFactor == 0) return 0;
  const double scaledDelta = interval / scaleFactor;
  return static_cast<std::int64_t>(scaledDelta < 2 ? std::ceil(scaledDelta) : std::floor(scaledDelta));
}

namespace {

// The scale of an AxisRange: its ends exactly, cfg.Height row steps between them.
std::optional<Scale> fixedScale(config& cfg) {
  Scale scale;
  scale.minimum = cfg.AxisLow;
  scale.maximum = cfg.AxisHigh;
  scale.interval = cfg.AxisHigh - cfg.AxisLow;
  if (!std::isfinite(scale.interval)) return std::nullopt;
  if (cfg.Height <= 0) cfg.Height = calculateHeight(scale.interval);
  if (cfg.Height <= 0 || cfg.Height >= kMaxChartRows) return std::nullopt;
  scale.ratio = static_cast<double>(cfg.Height) / scale.interval;
  scale.intmax2 = cfg.Height;
  scale.rows = cfg.Height;
  scale.fixed = true;
  return scale;
}

}  // namespace

std::optional<Scale> fixScale(std::span<const std::span<const double>> series, config& cfg) {
  if (!std::isnan(cfg.AxisLow) && !std::isnan(cfg.AxisHigh)) {
    // Scanned all the same: an empty series is refused, as without an axis range.
    for (const std::span<const double> values : series) static_cast<void>(minMaxFloat64Slice(values));
    return fixedScale(cfg);
  }
  Scale scale;
  scale.minimum = std::numeric_limits<double>::infinity();
  scale.maximum = -std::numeric_limits<double>::infinity();
  for (const std::span<const double> values : series) {
    const auto [minVal, maxVal] = minMaxFloat64Slice(values);
    if (minVal < scale.minimum) scale.minimum = minVal;
    if (maxVal > scale.maximum) scale.maximum = maxVal;
  }
  if (scale.minimum <= scale.maximum) {
    // A bound widens the values' range only outwards (a NaN bound compares false: no bound).
    if (cfg.LowerBound < scale.minimum) scale.minimum = cfg.LowerBound;
    if (cfg.UpperBound > scale.maximum) scale.maximum = cfg.UpperBound;
  } else {
    // No value to draw: the bounds that are set make the range by themselves.
    for (const double bound : {cfg.LowerBound, cfg.UpperBound}) {
      if (bound < scale.minimum) scale.minimum = bound;
      if (bound > scale.maximum) scale.maximum = bound;
    }
  }
  scale.interval = std::abs(scale.maximum - scale.minimum);

  if (cfg.Height <= 0) cfg.Height = calculateHeight(scale.interval);

  scale.ratio = scale.interval == 0 ? 1.0 : static_cast<double>(cfg.Height) / scale.interval;
  const double min2 = round(scale.ratio * scale.minimum);
  const double max2 = round(scale.ratio * scale.maximum);
  // Infinite values, a range without any value (NaN row numbers) and ranges too narrow for their
  // magnitude give row numbers no integer holds: no row can be placed.
  if (!fitsInt64(min2) || !fitsInt64(max2)) return std::nullopt;
  if (std::abs(max2 - min2) >= static_cast<double>(kMaxChartRows)) return std::nullopt;

  scale.intmin2 = static_cast<std::int64_t>(min2);
  scale.intmax2 = static_cast<std::int64_t>(max2);
  scale.rows = std::abs(scale.intmax2 - scale.intmin2);
  return scale;
}

double rowMagnitude(const Scale& scale, std::int64_t row) {
  if (scale.rows > 0 && scale.interval > 0) {
    return scale.maximum - (static_cast<double>(row) * scale.interval) / static_cast<double>(scale.rows);
  }
  if (scale.interval != 0) return static_cast<double>(scale.intmin2 + row);
  return scale.minimum;
}

}  // namespace chart
