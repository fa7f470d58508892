#pragma once
// The value axis of kaldorex-plot's chart, planned for people: labels at round values (steps of 1, 2, 2.5 or
// 5 × 10^k, or powers of ten on a log scale) on the rows that stand for them exactly, ends at multiples of
// the step, and the rows the screen gives mostly used. Pure: values in, the axis out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plot/screen/numbers.h"
#include "plot/options.h"

namespace plot {

/// How the axis is bounded and scaled: the command line's --min, --max, --clip and --log.
struct AxisLimits {
  std::optional<double> min;  ///< the axis reaches at least down to it
  std::optional<double> max;  ///< the axis reaches at least up to it
  bool clip = false;          ///< min and max are hard: a value beyond them is drawn at them (see FitToLimits)
  bool log = false;           ///< a base-10 log scale: a value <= 0 is a gap (see FitToLimits)

  friend bool operator==(const AxisLimits&, const AxisLimits&) = default;
};

/// The limits the settings ask for.
AxisLimits LimitsOf(const Settings& settings);

/// What fitting the values to the limits did to each series, in series order.
struct Fitted {
  std::vector<std::uint64_t> cut;   ///< values beyond --min or --max drawn at that bound (--clip)
  std::vector<std::uint64_t> gaps;  ///< values <= 0 left as gaps on a log scale (--log)

  friend bool operator==(const Fitted&, const Fitted&) = default;
};

/// Fits `data` (series of values, NaN a gap) to `limits` in place: on a log scale a value <= 0 becomes a
/// gap; with clip a value below min becomes min and one above max becomes max (infinities included).
/// Returns the counts of each.
Fitted FitToLimits(std::vector<std::vector<double>>& data, const AxisLimits& limits);

/// The value axis of one chart: where its rows stand and what they read.
struct Axis {
  double low = 0;                   ///< the bottom row's place (see Place)
  double high = 0;                  ///< the top row's place
  std::int64_t steps = 0;           ///< row steps from the bottom row to the top: the chart has steps + 1 rows
  std::vector<std::string> labels;  ///< each row's label, top row first; "" on a row without one
  Decimal step{1, 0};               ///< the step between labels on a linear axis: places count its multiples
  double unit = 1;                  ///< the step as a double: what a place of 1 stands for on a linear axis
  bool log = false;                 ///< places are log10 of the values

  /// Where the chart places `value`: value / unit on a linear axis, log10(value) on a log scale (NaN for a
  /// value <= 0). Counting in steps keeps every place a small number, however large the values.
  [[nodiscard]] double Place(double value) const;

  /// Characters of the widest label.
  [[nodiscard]] std::size_t LabelWidth() const;

  friend bool operator==(const Axis&, const Axis&) = default;
};

/// Most rows from one label to the next on a linear axis.
inline constexpr std::int64_t kMostRowsPerLabel = 8;

/// Most characters a label takes.
inline constexpr std::size_t kLongestLabel = 8;

/// Plans the axis of values from `lowest` to `highest` (the finite values fitted to `limits`; lowest >
/// highest when there are none) in at most `rows` rows (3 at least are used whatever `rows` says).
///
/// Linear: the range widened to the limits' bounds (a single value to the unit of its leading digit around
/// it, not beyond a hard bound), then the step of 1, 2, 2.5 or 5 × 10^k and the rows per step (1 to
/// kMostRowsPerLabel) whose labels fit kLongestLabel characters and whose values fill most rows, with a
/// slight preference for a label every 2 to 4 rows and for the simpler steps. Every label is on the
/// row standing for its value exactly, written by FormatTicks: no two alike, no "-0".
/// Log: the ends at powers of ten around the positive values, the rows split evenly between the decades
/// (every 2nd, 5th, 10th... decade labelled when the rows are too few for each), and the 2 and 5 multiples
/// labelled too where a decade has at least 4 rows.
/// Empty when there is nothing to draw: no value and no bound.
std::optional<Axis> PlanAxis(double lowest, double highest, const AxisLimits& limits, std::int64_t rows);

}  // namespace plot
