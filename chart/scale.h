#pragma once
// The vertical scale: the value range of the series, the rows it is drawn in, and the arithmetic
// that places values on rows.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "chart/chart.h"

namespace chart {

/// 2^63 as a double: the first value a signed 64-bit integer cannot hold.
inline constexpr double kTwoTo63 = 9223372036854775808.0;

/// log10(x) is computed as ln(x) × kLog10E, not std::log10: the two differ in the last bit for some
/// inputs, and that bit decides heights and label precision at decade boundaries.
inline constexpr double kLog10E = 0.4342944819032518;

/// Rounds half away from zero by comparing the fraction, never by adding 0.5, exactly for every input
/// (NaN and the infinities unchanged, a zero keeping the input's sign): what std::round promises. Not
/// std::round itself, which is a call into the C library on baseline x86-64: not every C library keeps the
/// promise (mingw-w64's rounds 0.49999999999999994 up, to 1), and the drawing rounds every point it places
/// (inline for that reason too).
[[nodiscard]] inline double round(double input) {
  const double magnitude = std::abs(input);
  // NaN, the infinities and every double from 2^52 up are whole already.
  if (!(magnitude < 0x1p52)) return input;
  // Below 2^52 the integer conversion truncates exactly, and far more cheaply than std::trunc, floor
  // and ceil do on baseline x86-64. Comparing the fraction instead of adding 0.5 keeps
  // 0.49999999999999994 from rounding up.
  const double whole = static_cast<double>(static_cast<std::int64_t>(magnitude));
  return std::copysign(magnitude - whole >= 0.5 ? whole + 1 : whole, input);
}

/// The smallest and largest value of `v`, skipping NaN; (+inf, −inf) when every value is NaN.
/// Throws std::invalid_argument("Empty slice") for an empty `v`.
[[nodiscard]] std::pair<double, double> minMaxFloat64Slice(std::span<const double> v);

/// Plot height in rows for a value range of `interval` (≥ 0). Intervals from 1 to below 2^63 give
/// their integer part and larger ones (infinity included) INT64_MAX; below 1 the leading digit picks
/// 1–9 rows. 0, NaN, negative intervals and those too small for their power of ten (below ~1e-323) give 0.
[[nodiscard]] std::int64_t calculateHeight(double interval);

/// The vertical scale of one chart: a value v sits `round(v × ratio) − intmin2` rows above the bottom.
struct Scale {
  double minimum = 0;
  double maximum = 0;
  double interval = 0;
  double ratio = 0;
  std::int64_t intmin2 = 0;
  std::int64_t intmax2 = 0;
  std::int64_t rows = 0;  ///< row steps; the grid has rows + 1 rows
  bool fixed = false;     ///< an AxisRange: a value sits round((v − minimum) × ratio) rows up, clamped to 0..rows
};

/// Fixes the scale of `series`, its range widened to cfg's bounds or set by its AxisRange, finalising
/// cfg.Height (the automatic height for 0 or less). Empty when the scaled row numbers do not fit a signed
/// 64-bit integer or exceed kMaxChartRows rows.
/// Throws std::invalid_argument("Empty slice") for an empty series.
[[nodiscard]] std::optional<Scale> fixScale(std::span<const std::span<const double>> series, config& cfg);

/// The value grid row `row` stands for (0 is the top row, standing for the maximum).
[[nodiscard]] double rowMagnitude(const Scale& scale, std::int64_t row);

}  // namespace chart
