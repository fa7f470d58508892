// Chart plotter benchmarks: the dashboard's chart at two terminal sizes, then the cost against the
// number of points and against the width.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "chart/chart.h"

namespace {

// Prices of a random walk from 230 in steps of 0.8 standard normal variates, as the dashboard makes them.
std::vector<double> RandomWalk(std::size_t count) {
  std::mt19937_64 generator(20'240'601);
  std::normal_distribution<double> step;
  std::vector<double> prices;
  prices.reserve(count);
  double price = 230;
  for (std::size_t i = 0; i < count; ++i) {
    prices.push_back(price);
    price += step(generator) * 0.8;
  }
  return prices;
}

// One frame's chart as the dashboard asks for it, options included: Width and Height from the
// terminal size, one series colour.
void BM_DashboardChart(benchmark::State& state) {
  const std::vector<double> prices = RandomWalk(120);
  const std::int64_t width = state.range(0);
  const std::int64_t height = state.range(1);
  for (auto _ : state) {
    std::string text = chart::Plot(prices, {chart::Height(height), chart::Width(width), chart::SeriesColors({chart::Blue})});
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DashboardChart)->ArgNames({"width", "height"})->Args({68, 9})->Args({188, 27});

// Points resampled to a fixed width of 1000 columns and 27 row steps.
void BM_Points(benchmark::State& state) {
  const std::vector<double> prices = RandomWalk(static_cast<std::size_t>(state.range(0)));
  const std::vector<chart::Option> options{chart::Height(27), chart::Width(1000), chart::SeriesColors({chart::Blue})};
  for (auto _ : state) {
    std::string text = chart::Plot(prices, options);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Points)->ArgName("points")->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

// 120 prices stretched to ever wider charts of 27 row steps.
void BM_Width(benchmark::State& state) {
  const std::vector<double> prices = RandomWalk(120);
  const std::vector<chart::Option> options{chart::Height(27), chart::Width(state.range(0)),
                                           chart::SeriesColors({chart::Blue})};
  for (auto _ : state) {
    std::string text = chart::Plot(prices, options);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Width)->ArgName("width")->Arg(100)->Arg(1'000)->Arg(10'000);

}  // namespace
