#pragma once
// Assembly: the grid turned into the chart's text, row by row.

#include <string>

#include "chart/chart.h"
#include "chart/draw.h"
#include "chart/labels.h"

namespace chart {

/// The text of `grid`: each row's written cells with their labels and glyphs, a colour escape only
/// where the colour changes and a reset at the end of a coloured row, rows joined by cfg.LineEnding.
[[nodiscard]] std::string assemble(const Grid& grid, const Labels& labels, const GlyphTable& glyphs,
                                   const config& cfg);

}  // namespace chart
