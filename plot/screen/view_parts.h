#pragma once
// The parts kaldorex-plot's screen is made of, each a function of the model and a width that returns its
// lines (no line ending in them): the legend above, the chart, the time axis under it, or the charts
// stacked, each with its legend; the footer below. View composes them.

#include <cstdint>
#include <string>
#include <vector>

#include "plot/model.h"

namespace plot {

/// The series one chart draws: `count` of them from series `first` (counted from 0).
struct SeriesGroup {
  std::size_t first = 0;
  std::size_t count = 0;
  friend bool operator==(const SeriesGroup&, const SeriesGroup&) = default;
};

/// The series of each chart, top first: all together in one; split, each series in a chart of its own, or
/// with commands the series of each command together.
std::vector<SeriesGroup> ChartGroups(const model& m);

/// How stacked charts share the screen: the rows of each chart shown, top first, and how many at the bottom
/// are left out.
struct StackLayout {
  std::vector<std::int64_t> rows;
  std::size_t hidden = 0;
  friend bool operator==(const StackLayout&, const StackLayout&) = default;
};

/// Lays out charts whose legends take `legendLines` lines each in `lines` lines: each chart its legend and
/// at least kLeastChartRows rows, a blank line between two charts, as many charts as fit from the top (the
/// first whatever the room), the rows left over shared out evenly, the higher charts taking one more.
StackLayout LayOutStack(const std::vector<std::size_t>& legendLines, std::int64_t lines);

/// Fewest rows a chart is drawn in.
inline constexpr std::int64_t kLeastChartRows = 3;

/// The values of each series that a chart `width` columns wide draws, oldest first: the latest points that
/// fit right of the value labels, or with a --window its points, to be resampled to the width.
std::vector<std::vector<double>> OnScreen(const model& m, std::int64_t width);

/// The legend, one line or more of `width` cells: while paused a mark in reverse video, the title, then
/// for each series in its colour its name (or number), latest value on screen and unit, and with the
/// statistics the minimum, mean and maximum of its values on screen. The values come first: the title gives
/// way, cut with "…", and entries that do not fit on a line go to the next.
std::vector<std::string> Legend(const model& m, std::int64_t width);

/// The chart of the values on screen, fitted to --clip and --log, in at most `rows` rows (3 at least) of
/// `width` columns on an axis planned by PlanAxis, or the one line that says why there is none.
std::vector<std::string> Chart(const model& m, std::int64_t width, std::int64_t rows);

/// The charts, legends and time axis in `lines` lines at most (View's body, above the alerts and the footer):
/// together, the legend, a blank line and the chart; split (ChartGroups), each chart's legend (the first's
/// with the title) over its chart, laid out by LayOutStack. Under the lowest chart, the time axis: where the
/// points came on the clock, or the line numbers of a printed input. All charts share the width and the
/// points, their labels padded to the widest. Also how many charts did not fit.
struct Body {
  std::vector<std::string> lines;
  std::size_t hiddenCharts = 0;
};
Body ChartsBody(const model& m, std::int64_t width, std::int64_t lines);

/// The status line: the key caps on the terminal, the counts, and how the input stands, and how many charts
/// the screen has no room for. `width` 0: the terminal's width is not known, so the key caps keep all their
/// words.
std::vector<std::string> Footer(const model& m, std::int64_t width, std::size_t hiddenCharts = 0);

}  // namespace plot
