#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "chart/internal.h"

namespace chart {
namespace {

// 2^63 as a double: the first value a signed 64-bit integer cannot hold.
constexpr double kTwoTo63 = 9223372036854775808.0;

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

std::vector<double> interpolateArray(std::span<const double> data, std::int64_t fitCount) {
  if (data.empty()) throw std::invalid_argument("Empty slice");
  if (fitCount < 1) throw std::invalid_argument("fitCount must be at least 1");

  std::vector<double> interpolatedData;
  interpolatedData.reserve(fitCount == 1 ? 2 : static_cast<std::size_t>(fitCount));
  interpolatedData.push_back(data.front());
  if (fitCount > 2) {
    const double springFactor = static_cast<double>(data.size() - 1) / static_cast<double>(fitCount - 1);
    for (std::int64_t i = 1; i < fitCount - 1; ++i) {
      const double spring = static_cast<double>(i) * springFactor;
      const double before = std::floor(spring);
      const double after = std::ceil(spring);
      const double atPoint = spring - before;
      interpolatedData.push_back(linearInterpolate(data[static_cast<std::size_t>(before)],
                                                   data[static_cast<std::size_t>(after)], atPoint));
    }
  }
  interpolatedData.push_back(data.back());
  return interpolatedData;
}

double linearInterpolate(double before, double after, double atPoint) { return before + (after - before) * atPoint; }

double round(double input) {
  if (std::isnan(input)) return input;
  double sign = 1;
  if (input < 0) {
    sign = -1;
    input = -input;
  }
  // Comparing the fraction instead of adding 0.5 keeps 0.49999999999999994 from rounding up.
  const double decimal = input - std::trunc(input);
  const double rounded = decimal >= 0.5 ? std::ceil(input) : std::floor(input);
  return rounded * sign;
}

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

}  // namespace chart
