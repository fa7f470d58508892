#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "chart/resample.h"

namespace chart {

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

std::vector<std::vector<double>> resampleSeries(std::span<const std::span<const double>> data, std::int64_t width) {
  std::size_t lenMax = 0;
  for (const std::span<const double> values : data) lenMax = std::max(lenMax, values.size());

  std::vector<std::vector<double>> resampled;
  resampled.reserve(data.size());
  std::vector<double> padded;
  for (const std::span<const double> values : data) {
    if (values.size() == lenMax) {
      resampled.push_back(interpolateArray(values, width));
      continue;
    }
    // Padding with NaN makes every series cover the same columns; the padding is drawn as a gap.
    padded.assign(values.begin(), values.end());
    padded.resize(lenMax, std::numeric_limits<double>::quiet_NaN());
    resampled.push_back(interpolateArray(padded, width));
  }
  return resampled;
}

}  // namespace chart
