#pragma once
// Text line charts of numeric series: a value axis with right-aligned labels, box-drawing line
// glyphs, and ANSI colour escapes only where the colour changes. Pure functions: no I/O, nothing
// kept between calls, safe to call from any thread.

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace chart {

/// A terminal colour code: 0 is the terminal's default attributes, 1–255 palette numbers, 188 black.
struct AnsiColor {
  std::uint8_t code = 0;

  /// The escape text that selects this colour, e.g. "\x1b[94m" for Blue and "\x1b[0m" for Default.
  [[nodiscard]] std::string String() const;

  friend constexpr bool operator==(AnsiColor, AnsiColor) = default;
};

inline constexpr AnsiColor Default{0};
inline constexpr AnsiColor Green{2};
inline constexpr AnsiColor Silver{7};
inline constexpr AnsiColor Blue{12};
inline constexpr AnsiColor White{15};
inline constexpr AnsiColor Black{188};

/// The settings of one Plot/PlotMany call: fixed defaults, then the options in the order given.
struct config {
  std::int64_t Width = 0;   ///< data columns; above 0 every series is resampled to this many points
  std::int64_t Height = 0;  ///< row steps from lowest to highest value; 0 picks one from the range
  std::int64_t Offset = 3;  ///< leading cells of a row for the label, the last holding the axis; 0 or less: 3
  AnsiColor AxisColor = Default;
  AnsiColor LabelColor = Default;
  std::vector<AnsiColor> SeriesColors;  ///< entry i colours series i; later series draw in Default
  std::string LineEnding = "\n";        ///< written between rows, never after the last
  double LowerBound = std::numeric_limits<double>::quiet_NaN();  ///< the axis reaches at least down to it; NaN: none
  double UpperBound = std::numeric_limits<double>::quiet_NaN();  ///< the axis reaches at least up to it; NaN: none
  double AxisLow = std::numeric_limits<double>::quiet_NaN();   ///< the bottom row's value exactly (AxisRange); NaN: none
  double AxisHigh = std::numeric_limits<double>::quiet_NaN();  ///< the top row's value exactly (AxisRange); NaN: none
  std::vector<std::string> RowLabels;   ///< row i's label text, top row first (RowLabels); empty: the row values
};

/// The change one option makes to the configuration being built.
using optionFunc = std::function<void(config&)>;

/// One setting for Plot/PlotMany: a copyable value holding an optionFunc, reusable in any number of calls.
///
/// Options have a single kind (a wrapped function), so an option is a concrete value rather than a
/// base class with one subclass: it fits in vectors and braced lists without pointers.
class Option {
 public:
  /// Wraps `func`; an empty function makes an option that changes nothing.
  explicit Option(optionFunc func);

  /// Applies this option's change to `cfg`.
  void apply(config& cfg) const;

 private:
  optionFunc func_;
};

/// Row steps between the lowest and the highest value; zero or negative selects the automatic height.
[[nodiscard]] Option Height(std::int64_t height);

/// Data columns to resample every series to; zero or negative keeps every series at its own length.
[[nodiscard]] Option Width(std::int64_t width);

/// A value the axis always reaches down to: the chart's range starts at it or below. NaN: no bound.
[[nodiscard]] Option LowerBound(double value);

/// A value the axis always reaches up to: the chart's range ends at it or above. NaN: no bound.
[[nodiscard]] Option UpperBound(double value);

/// An axis running exactly from `low` (the bottom row) to `high` (the top row) in Height row steps, the
/// automatic height when Height is 0: the ends are not rounded to rows, LowerBound and UpperBound are
/// ignored, a value v sits round((v − low) × Height / (high − low)) rows above the bottom, and a value
/// beyond an end (an infinity too) is drawn at that end. With it a chart is drawn even when no value is a
/// number (an empty axis). Both ends finite and low < high; otherwise the axis is placed as without it.
[[nodiscard]] Option AxisRange(double low, double high);

/// Row labels given as text instead of the row values: row i (0 is the top row) shows `texts[i]`, each
/// right-aligned to the longest, counted in characters (a UTF-8 sequence is one); rows past the list and
/// empty texts show no label. The texts reach the chart as they are: printable text, no line breaks.
/// An empty list labels the rows with their values.
[[nodiscard]] Option RowLabels(std::vector<std::string> texts);

/// The colours of the series, in series order; no colours draws every series in Default.
[[nodiscard]] Option SeriesColors(std::vector<AnsiColor> colors = {});

/// The colours of the series, given one by one.
template <std::same_as<AnsiColor>... More>
[[nodiscard]] Option SeriesColors(AnsiColor first, More... more) {
  return SeriesColors(std::vector<AnsiColor>{first, more...});
}

/// Largest number of rows a chart is built with; a taller chart comes back as an empty text.
inline constexpr std::int64_t kMaxChartRows = 16'384;

/// Largest number of grid cells (rows × cells per row) a chart is built with; a larger one comes back empty.
inline constexpr std::int64_t kMaxChartCells = std::int64_t{1} << 22;

/// Draws several series into one chart: one line per row, top row first, joined by LineEnding.
///
/// The rows span the values' range, widened to reach a LowerBound and an UpperBound; where no value is
/// a number, the bounds set make the range by themselves (one bound: a single row).
///
/// The contract: at least one series; with no Width every series holds at least one value, with a
/// Width at least one series does (shorter ones are padded with gaps). NaN marks a missing point.
/// Input outside it has these defined results:
/// - no series, or an empty series that has to be scanned: throws std::invalid_argument("Empty slice");
/// - no value that is not NaN and no bound, an infinite value or bound, or a range whose scaled row
///   numbers do not fit a signed 64-bit integer: an empty text, as no row can be placed;
/// - more than kMaxChartRows rows or kMaxChartCells cells (e.g. the automatic height of a range of
///   1e12 asks for 1e12 rows): an empty text, and no grid is built.
[[nodiscard]] std::string PlotMany(const std::vector<std::vector<double>>& data, std::span<const Option> options);

/// Draws several series into one chart; see the overload taking a span of options.
[[nodiscard]] std::string PlotMany(const std::vector<std::vector<double>>& data,
                                   std::initializer_list<Option> options = {});

/// Draws one series; the same text as PlotMany on a list holding just this series.
[[nodiscard]] std::string Plot(const std::vector<double>& series, std::span<const Option> options);

/// Draws one series; the same text as PlotMany on a list holding just this series.
[[nodiscard]] std::string Plot(const std::vector<double>& series, std::initializer_list<Option> options = {});

}  // namespace chart
