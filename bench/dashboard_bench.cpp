// The dashboard's own work per message: composing the screen (View) on a full model at two terminal
// sizes, the chart inside it, handling one tick (Update) with the analysis on, and the whole of a tick
// from message to painted bytes.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true and read the medians.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart.h"
#include "dashboard/model.h"
#include "ui/text/frame.h"

namespace {

constexpr std::uint64_t kSeed = 20'240'601;

// A fixed afternoon moment, so the stamps in the alerts and the footer have their usual width.
dashboard::LocalTime Afternoon() {
  using namespace std::chrono;
  return {sys_days{year{2026} / December / 15} + hours{14} + minutes{3} + seconds{27} + milliseconds{418},
          seconds{0}};
}

dashboard::LocalTime FixedClock() { return Afternoon(); }

// Price changes as the feed draws them: standard normal variates times 0.8.
class Feed {
 public:
  dashboard::tickMsg Next() { return dashboard::tickMsg{normal_(generator_) * 0.8}; }

 private:
  std::mt19937_64 generator_{kSeed};
  std::normal_distribution<double> normal_;
};

// A dashboard that has run for a while: 120 prices of a random walk around 230, the analysis on and six
// alerts listed, on a terminal of `columns` × `rows`.
dashboard::model FullModel(std::int64_t columns, std::int64_t rows) {
  dashboard::model m = dashboard::StartingModel();
  m.width = columns;
  m.height = rows;
  m.signalActive = true;
  Feed feed;
  while (m.prices.size() < dashboard::kHistoryCap || m.signals.size() < dashboard::kAlertCap) {
    m = dashboard::Update(std::move(m), feed.Next(), FixedClock).first;
  }
  return m;
}

void BM_View(benchmark::State& state) {
  const dashboard::model m = FullModel(state.range(0), state.range(1));
  for (auto _ : state) {
    std::string screen = dashboard::View(m);
    benchmark::DoNotOptimize(screen);
  }
}
BENCHMARK(BM_View)->ArgNames({"columns", "rows"})->Args({80, 24})->Args({200, 60});

// The chart alone, with the options View passes for the same terminal.
void BM_PlotOfView(benchmark::State& state) {
  const dashboard::model m = FullModel(state.range(0), state.range(1));
  const std::vector<chart::Option> options{chart::Height(m.height / 2 - 3), chart::Width(m.width - 12),
                                           chart::SeriesColors({chart::Blue})};
  for (auto _ : state) {
    std::string text = chart::Plot(m.prices, options);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_PlotOfView)->ArgNames({"columns", "rows"})->Args({80, 24})->Args({200, 60});

// One tick as the loop hands it over: Update gets a copy of the model and its result replaces it. The
// clock is fixed here; BM_UpdateTickLocalClock adds the reading of the local clock.
void BM_UpdateTick(benchmark::State& state) {
  dashboard::model m = FullModel(80, 24);
  Feed feed;
  for (auto _ : state) {
    auto [next, command] = dashboard::Update(m, feed.Next(), FixedClock);
    m = std::move(next);
    benchmark::DoNotOptimize(command);
  }
}
BENCHMARK(BM_UpdateTick);

void BM_UpdateTickLocalClock(benchmark::State& state) {
  dashboard::model m = FullModel(80, 24);
  Feed feed;
  for (auto _ : state) {
    auto [next, command] = dashboard::Update(m, feed.Next(), dashboard::LocalNow);
    m = std::move(next);
    benchmark::DoNotOptimize(command);
  }
}
BENCHMARK(BM_UpdateTickLocalClock);

// Everything the process computes for one tick: Update, View and the bytes of the paint that follows.
void BM_TickToFrame(benchmark::State& state) {
  dashboard::model m = FullModel(state.range(0), state.range(1));
  const ui::TerminalSize size{m.width, m.height};
  ui::PaintMemory memory;
  std::string frame;
  ui::AppendFrame(frame, dashboard::View(m), size, memory);
  Feed feed;
  for (auto _ : state) {
    auto [next, command] = dashboard::Update(m, feed.Next(), FixedClock);
    m = std::move(next);
    frame.clear();
    benchmark::DoNotOptimize(ui::AppendFrame(frame, dashboard::View(m), size, memory));
  }
  state.counters["bytes_out"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_TickToFrame)->ArgNames({"columns", "rows"})->Args({80, 24})->Args({200, 60});

}  // namespace
