// The plotter on arbitrary doubles (NaN and the infinities included), one to four series, any colours,
// Height and Width from -10 to 1000, now and then a lower or an upper bound: no crash and no undefined
// behaviour; input outside the plotter's contract is refused as documented (and only such input); a chart
// has a label and an axis glyph on every row.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"

namespace {

constexpr std::size_t kMaxSeries = 4;
constexpr std::size_t kMaxValues = 300;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Any bit pattern now and then, small steps most of the time, so that charts with many rows come up.
double NextValue(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
    case 1:
      return input.ConsumeFloatingPoint<double>();
    default:
      return static_cast<double>(input.ConsumeIntegralInRange<std::int16_t>(-2000, 2000)) / 8;
  }
}

bool FollowsTheContract(const std::vector<std::vector<double>>& data, std::int64_t width) {
  bool anyValues = false;
  bool anyEmpty = false;
  for (const auto& series : data) (series.empty() ? anyEmpty : anyValues) = true;
  return width > 0 ? anyValues : !anyEmpty;
}

void CheckRows(std::string_view chart) {
  if (chart.empty()) return;
  Require(chart.back() != '\n');
  std::size_t rows = 0;
  for (std::size_t start = 0; start <= chart.size(); ++rows) {
    const std::size_t end = std::min(chart.find('\n', start), chart.size());
    const std::string_view row = chart.substr(start, end - start);
    Require(row.find("┤") != std::string_view::npos || row.find("┼") != std::string_view::npos);
    start = end + 1;
  }
  Require(static_cast<std::int64_t>(rows) <= chart::kMaxChartRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto height = input.ConsumeIntegralInRange<std::int64_t>(-10, 1000);
  const auto width = input.ConsumeIntegralInRange<std::int64_t>(-10, 1000);
  std::vector<chart::AnsiColor> colors(input.ConsumeIntegralInRange<std::size_t>(0, kMaxSeries + 1));
  for (chart::AnsiColor& color : colors) color.code = input.ConsumeIntegral<std::uint8_t>();

  std::vector<std::vector<double>> series(input.ConsumeIntegralInRange<std::size_t>(1, kMaxSeries));
  for (auto& values : series) {
    values.resize(input.ConsumeIntegralInRange<std::size_t>(0, kMaxValues));
    for (double& value : values) value = NextValue(input);
  }

  std::vector<chart::Option> options{chart::Height(height), chart::Width(width), chart::SeriesColors(colors)};
  // Bounds are taken last, so that an input that ends before them draws as it did before they existed.
  if (input.ConsumeBool()) options.push_back(chart::LowerBound(NextValue(input)));
  if (input.ConsumeBool()) options.push_back(chart::UpperBound(NextValue(input)));
  std::string chart;
  try {
    chart = chart::PlotMany(series, options);
  } catch (const std::invalid_argument&) {
    Require(!FollowsTheContract(series, width));
    return 0;
  }
  Require(FollowsTheContract(series, width));
  CheckRows(chart);
  if (series.size() == 1) Require(chart::Plot(series.front(), options) == chart);
  return 0;
}
