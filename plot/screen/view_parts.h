#pragma once
// The parts kaldorex-plot's screen is made of, each a function of the model and a width that returns its
// lines (no line ending in them): the legend above, the chart, the footer below. View composes them.

#include <cstdint>
#include <string>
#include <vector>

#include "plot/model.h"

namespace plot {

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

/// The status line: the key caps on the terminal, the counts, and how the input stands. `width` 0: the
/// terminal's width is not known, so the key caps keep all their words.
std::vector<std::string> Footer(const model& m, std::int64_t width);

}  // namespace plot
