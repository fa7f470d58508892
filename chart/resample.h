#pragma once
// Resampling: series stretched or shrunk to the chart's width by linear interpolation.

#include <cstdint>
#include <span>
#include <vector>

namespace chart {

/// `data` stretched or shrunk to `fitCount` values by linear interpolation (two values when
/// `fitCount` is 1). Throws std::invalid_argument for empty `data` ("Empty slice") or `fitCount` < 1.
[[nodiscard]] std::vector<double> interpolateArray(std::span<const double> data, std::int64_t fitCount);

/// before + (after − before) × atPoint, evaluated in that order.
[[nodiscard]] double linearInterpolate(double before, double after, double atPoint);

/// `data` resampled to `width` values each, shorter series first padded with NaN to the longest.
/// Throws std::invalid_argument("Empty slice") when every series is empty.
[[nodiscard]] std::vector<std::vector<double>> resampleSeries(std::span<const std::span<const double>> data,
                                                              std::int64_t width);

}  // namespace chart
