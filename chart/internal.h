#pragma once
// The plotter's working parts, shared by its sources and its tests; not part of the public interface.
// One header per stage: colours, resampling, scale, labels, drawing, assembly.

#include <span>
#include <string>

#include "chart/assemble.h"
#include "chart/chart.h"
#include "chart/color.h"
#include "chart/draw.h"
#include "chart/labels.h"
#include "chart/resample.h"
#include "chart/scale.h"

namespace chart {

/// Builds one call's configuration: defaults, each option in order, then an empty LineEnding reset to "\n"
/// and an Offset of 0 or less to 3, so that every row has room for its axis.
[[nodiscard]] config configure(std::span<const Option> options);

/// The chart of `data` drawn with a configuration `cfg` as configure builds it: resampled, scaled,
/// labelled, drawn and assembled; the core of Plot and PlotMany.
[[nodiscard]] std::string plotSeries(std::span<const std::span<const double>> data, config cfg);

}  // namespace chart
