/*
 * Builds chart options as deferred edits of a config. The factories capture their arguments in
 * closures, and configure runs these in the order given over a default config, so a later option
 * overrides an earlier one on the same field. Fallbacks for the line ending and offset come after
 * the last option.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chart/internal.h"

namespace chart {
namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Option::Option(optionFunc func) : func_(std::move(func)) {}

void Option::apply(config& cfg) const {
  if (func_) func_(cfg);
}

Option Height(std::int64_t height) {
  return Option([height](config& cfg) { cfg.Height = height > 0 ? height : 0; });
}

Option Width(std::int64_t width) {
  return Option([width](config& cfg) { cfg.Width = width > 0 ? width : 0; });
}

Option LowerBound(double value) {
  return Option([value](config& cfg) { cfg.LowerBound = value; });
}

Option UpperBound(double value) {
  return Option([value](config& cfg) { cfg.UpperBound = value; });
}

// Infinite, NaN, equal or reversed ends make both ends NaN, which fixScale takes as no axis range.
// AxisRange(5, 5) therefore also cancels a valid range set before it.
Option AxisRange(double low, double high) {
  const bool valid = std::isfinite(low) && std::isfinite(high) && low < high;
  return Option([low = valid ? low : kNoValue, high = valid ? high : kNoValue](config& cfg) {
    cfg.AxisLow = low;
    cfg.AxisHigh = high;
  });
}

Option RowLabels(std::vector<std::string> texts) {
  return Option([texts = std::move(texts)](config& cfg) { cfg.RowLabels = texts; });
}

Option SeriesColors(std::vector<AnsiColor> colors) {
  return Option([colors = std::move(colors)](config& cfg) { cfg.SeriesColors = colors; });
}

config configure(std::span<const Option> options) {
  config cfg;
  for (const Option& option : options) option.apply(cfg);
  if (cfg.LineEnding.empty()) cfg.LineEnding = config{}.LineEnding;
  if (cfg.Offset <= 0) cfg.Offset = config{}.Offset;
  return cfg;
}

}  // namespace chart
