#pragma once
// The plotter's working parts, shared by its sources and its tests; not part of the public interface.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/chart.h"

namespace chart {

// ---- colours ----------------------------------------------------------------------------------

/// The escape text of one colour code, in a fixed-size buffer so it can be copied with one store.
struct Escape {
  std::array<char, 16> text{};
  std::uint8_t size = 0;

  constexpr void append(std::string_view part) {
    for (const char ch : part) text[size++] = ch;
  }
  constexpr void appendNumber(unsigned number) {
    std::array<char, 3> digits{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) text[size++] = digits[--count];
  }
};

/// The escape text of `code`: reset for Default, 30–37 and 90–97 for the 16 basic colours (188
/// standing for black), the 256-colour form for the rest.
constexpr Escape makeEscape(std::uint8_t code) {
  Escape escape;
  if (code == Default.code) {
    escape.append("\x1b[0m");
    return escape;
  }
  // Palette entry 188 is given up to stand for black, which the basic colours have no other code for.
  const unsigned c = code == Black.code ? 0U : code;
  if (c <= Silver.code) {
    escape.append("\x1b[");
    escape.appendNumber(30 + c);
  } else if (c <= White.code) {
    escape.append("\x1b[");
    escape.appendNumber(82 + c);
  } else {
    escape.append("\x1b[38;5;");
    escape.appendNumber(c);
  }
  escape.append("m");
  return escape;
}

inline constexpr std::array<Escape, 256> kEscapes = [] {
  std::array<Escape, 256> escapes{};
  for (unsigned code = 0; code < escapes.size(); ++code) escapes[code] = makeEscape(static_cast<std::uint8_t>(code));
  return escapes;
}();

/// Length of the longest escape text, "\x1b[38;5;255m".
inline constexpr std::size_t kLongestEscape = 11;

/// The escape text of `color` (the text AnsiColor::String returns), without allocating.
[[nodiscard]] inline std::string_view escapeText(AnsiColor color) {
  const Escape& escape = kEscapes[color.code];
  return {escape.text.data(), escape.size};
}

// ---- configuration ----------------------------------------------------------------------------

/// Builds one call's configuration: defaults, each option in order, an empty LineEnding reset to "\n".
[[nodiscard]] config configure(std::span<const Option> options);

// ---- resampling and scale arithmetic ----------------------------------------------------------

/// log10(x) is computed as ln(x) × kLog10E, not std::log10: the two differ in the last bit for some
/// inputs, and that bit decides heights and label precision at decade boundaries.
inline constexpr double kLog10E = 0.4342944819032518;

/// `data` stretched or shrunk to `fitCount` values by linear interpolation (two values when
/// `fitCount` is 1). Throws std::invalid_argument for empty `data` ("Empty slice") or `fitCount` < 1.
[[nodiscard]] std::vector<double> interpolateArray(std::span<const double> data, std::int64_t fitCount);

/// before + (after − before) × atPoint, evaluated in that order.
[[nodiscard]] double linearInterpolate(double before, double after, double atPoint);

/// Rounds half away from zero by comparing the fraction; NaN and infinities come back unchanged.
/// Inline: the drawing rounds every point it places.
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

// ---- scale and labels -------------------------------------------------------------------------

/// The vertical scale of one chart: a value v sits `round(v × ratio) − intmin2` rows above the bottom.
struct Scale {
  double minimum = 0;
  double maximum = 0;
  double interval = 0;
  double ratio = 0;
  std::int64_t intmin2 = 0;
  std::int64_t intmax2 = 0;
  std::int64_t rows = 0;  ///< row steps; the grid has rows + 1 rows
};

/// `data` resampled to `width` values each, shorter series first padded with NaN to the longest.
/// Throws std::invalid_argument("Empty slice") when every series is empty.
[[nodiscard]] std::vector<std::vector<double>> resampleSeries(std::span<const std::span<const double>> data,
                                                              std::int64_t width);

/// Fixes the scale of `series`, finalising cfg.Height (automatic height) and cfg.Offset (at least 1).
/// Empty when the scaled row numbers do not fit a signed 64-bit integer or exceed kMaxChartRows rows.
/// Throws std::invalid_argument("Empty slice") for an empty series.
[[nodiscard]] std::optional<Scale> fixScale(std::span<const std::span<const double>> series, config& cfg);

/// Number of decimals in the value labels of a range from `minimum` to `maximum`.
[[nodiscard]] std::uint64_t labelPrecision(double minimum, double maximum);

/// The value grid row `row` stands for (0 is the top row, standing for the maximum).
[[nodiscard]] double rowMagnitude(const Scale& scale, std::int64_t row);

/// The most decimals labelPrecision gives, reached at the smallest positive double (≈ 4.9e-324).
inline constexpr std::uint64_t kMaxLabelPrecision = 325;

/// Appends `value` in fixed point with `precision` decimals, right-aligned in `width` characters,
/// rounding the exact binary value with ties to even. Throws std::invalid_argument for a precision
/// above kMaxLabelPrecision.
void appendFixed(std::string& out, double value, std::uint64_t precision, std::size_t width);

// ---- drawing ----------------------------------------------------------------------------------

/// The glyphs one series is drawn with, each a single terminal cell.
struct CharSet {
  std::string_view Horizontal;
  std::string_view VerticalLine;
  std::string_view ArcDownRight;
  std::string_view ArcDownLeft;
  std::string_view ArcUpRight;
  std::string_view ArcUpLeft;
  std::string_view EndCap;
  std::string_view StartCap;
  std::string_view UpRight;
  std::string_view DownHorizontal;
};

inline constexpr CharSet DefaultCharSet{"─", "│", "╭", "╮", "╰", "╯", "╴", "╶", "└", "┬"};

/// The glyph set of series `seriesIndex`: every series draws with DefaultCharSet.
[[nodiscard]] const CharSet& getCharSet(const config& cfg, std::size_t seriesIndex);

/// Index of a cell's text in the glyph table of one chart (blank, axis, marker, label, series glyphs).
/// One byte holds the shared glyphs and those of 31 glyph sets; getCharSet hands out one.
using GlyphId = std::uint8_t;

/// One position of the chart grid: a glyph (or the row's label) and its colour, two bytes.
struct cell {
  GlyphId Text = 0;
  AnsiColor Color = Default;
};

/// The chart of `data` drawn with a finished configuration `cfg`: the core of Plot and PlotMany.
[[nodiscard]] std::string plotSeries(std::span<const std::span<const double>> data, config cfg);

}  // namespace chart
