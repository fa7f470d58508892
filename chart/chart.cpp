#include "chart/chart.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/internal.h"

namespace chart {
namespace {

// Whether a grid of `rowCount` rows of `lenMax` + `offset` cells stays within kMaxChartCells.
bool gridFits(std::int64_t rowCount, std::int64_t lenMax, std::int64_t offset) {
  // Each factor alone is checked first so that the product cannot overflow.
  if (lenMax > kMaxChartCells || offset > kMaxChartCells) return false;
  return rowCount * (lenMax + offset) <= kMaxChartCells;
}

}  // namespace

std::string plotSeries(std::span<const std::span<const double>> data, config cfg) {
  if (data.empty()) throw std::invalid_argument("Empty slice");

  std::int64_t lenMax = 0;
  for (const std::span<const double> values : data) {
    lenMax = std::max(lenMax, static_cast<std::int64_t>(values.size()));
  }
  std::vector<std::vector<double>> resampled;
  std::vector<std::span<const double>> resampledViews;
  std::span<const std::span<const double>> series = data;
  if (cfg.Width > 0) {
    // Not even one row of this width fits: refuse before resampling allocates it.
    if (cfg.Width > kMaxChartCells) return {};
    resampled = resampleSeries(data, cfg.Width);
    resampledViews.assign(resampled.begin(), resampled.end());
    series = resampledViews;
    lenMax = cfg.Width;
  }

  const std::optional<Scale> scale = fixScale(series, cfg);
  if (!scale || !gridFits(scale->rows + 1, lenMax, cfg.Offset)) return {};

  Grid grid(lenMax + cfg.Offset, scale->rows + 1);
  const bool given = !cfg.RowLabels.empty();
  const Labels labels = given ? Labels(cfg.RowLabels, scale->rows + 1) : Labels(*scale);
  for (std::int64_t w = 0; w < grid.rowCount(); ++w) {
    // Given labels start each row, so that a short one (a single character) keeps its blank before the axis.
    const auto labelLength = static_cast<std::int64_t>(labels.row(w).size());
    const std::int64_t labelColumn = given ? 0 : std::max<std::int64_t>(cfg.Offset - labelLength, 0);
    grid.set(w, labelColumn, {kLabel, cfg.LabelColor});
    grid.set(w, cfg.Offset - 1, {kAxis, cfg.AxisColor});
  }

  const GlyphTable glyphs(getCharSet(cfg, 0));
  for (std::size_t i = 0; i < series.size(); ++i) {
    const AnsiColor color = i < cfg.SeriesColors.size() ? cfg.SeriesColors[i] : Default;
    drawSeries(grid, *scale, cfg, series[i], color, kSeriesGlyphs);
  }
  return assemble(grid, labels, glyphs, cfg);
}

std::string PlotMany(const std::vector<std::vector<double>>& data, std::span<const Option> options) {
  const std::vector<std::span<const double>> series(data.begin(), data.end());
  return plotSeries(series, configure(options));
}

std::string PlotMany(const std::vector<std::vector<double>>& data, std::initializer_list<Option> options) {
  return PlotMany(data, std::span<const Option>(options.begin(), options.size()));
}

std::string Plot(const std::vector<double>& series, std::span<const Option> options) {
  const std::span<const double> only(series);
  return plotSeries(std::span<const std::span<const double>>(&only, 1), configure(options));
}

std::string Plot(const std::vector<double>& series, std::initializer_list<Option> options) {
  return Plot(series, std::span<const Option>(options.begin(), options.size()));
}

}  // namespace chart
