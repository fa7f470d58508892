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

  const auto n = data.size();
  std::vector<double> interpolatedData(fitCount == 1 ? 2 : static_cast<std::size_t>(fitCount));
  interpolatedData.front() = data.front();
  if (fitCount > 2) {
    const double springFactor = static_cast<double>(n - 1) / static_cast<double>(fitCount - 1);
    for (std::int64_t i = 1; i < fitCount - 1; ++i) {
      const double spring = static_cast<double>(i) * springFactor;
      // spring lies in [0, n − 1], where converting to an integer is an exact floor (and much cheaper
      // than std::floor and std::ceil on baseline x86-64).
      const auto before = static_cast<std::size_t>(spring);
      const std::size_t after = static_cast<double>(before) == spring ? before : before + 1;
      const double atPoint = spring - static_cast<double>(before);
      interpolatedData[static_cast<std::size_t>(i)] = linearInterpolate(data[before], data[after], atPoint);
    }
  }
  interpolatedData.back() = data.back();
  return interpolatedData;
}

double linearInterpolate(double before, double after, double atPoint) { return before + (after - before) * atPoint; }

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
