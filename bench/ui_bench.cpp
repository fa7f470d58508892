// Speed of the loop's text pieces: the frame for one tick of the dashboard, key decoding, widths.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true and read the medians.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/frame.h"
#include "ui/text/keys.h"
#include "ui/text/width.h"

namespace {

constexpr ui::TerminalSize kTerminal{80, 24};
constexpr int kChartRows = 10;
constexpr int kChartColumns = 68;
constexpr std::string_view kSeriesColour = "\x1b[94m";
constexpr std::string_view kReset = "\x1b[0m";

/// A price walk like the dashboard's: a normal step per tick, the last kChartColumns prices kept.
std::vector<double> Walk(int ticks) {
  std::mt19937 random(42);
  std::normal_distribution<double> step(0.0, 0.8);
  std::vector<double> prices{230.0};
  for (int i = 1; i < ticks; ++i) prices.push_back(prices.back() + step(random));
  return prices;
}

/// A chart of the dashboard's shape: a label and axis per row, box-drawing glyphs in the series colour,
/// colour escapes only where the colour changes, blanks after the last glyph left out.
std::string Chart(const std::vector<double>& prices) {
  double low = prices.front();
  double high = prices.front();
  for (const double p : prices) {
    low = std::min(low, p);
    high = std::max(high, p);
  }
  const double span = std::max(high - low, 1e-9);
  auto rowOf = [&](double p) { return static_cast<int>(std::lround((high - p) / span * (kChartRows - 1))); };

  std::vector<std::vector<std::string_view>> cells(kChartRows,
                                                   std::vector<std::string_view>(prices.size(), " "));
  for (std::size_t x = 0; x + 1 < prices.size(); ++x) {
    const int from = rowOf(prices[x]);
    const int to = rowOf(prices[x + 1]);
    if (from == to) {
      cells[from][x] = "\xe2\x94\x80";  // ─
      continue;
    }
    cells[from][x] = to < from ? "\xe2\x95\xaf" : "\xe2\x95\xae";  // ╯ ╮
    cells[to][x] = to < from ? "\xe2\x95\xad" : "\xe2\x95\xb0";    // ╭ ╰
    for (int y = std::min(from, to) + 1; y < std::max(from, to); ++y) cells[y][x] = "\xe2\x94\x82";  // │
  }

  std::string chart;
  for (int y = 0; y < kChartRows; ++y) {
    char label[32];
    std::snprintf(label, sizeof label, "%9.2f \xe2\x94\xa4", high - span * y / (kChartRows - 1));
    chart += label;
    std::size_t lastGlyph = 0;
    for (std::size_t x = 0; x < cells[y].size(); ++x) {
      if (cells[y][x] != " ") lastGlyph = x + 1;
    }
    bool coloured = false;
    for (std::size_t x = 0; x < lastGlyph; ++x) {
      const bool glyph = cells[y][x] != " ";
      if (glyph != coloured) chart += glyph ? kSeriesColour : kReset;
      coloured = glyph;
      chart += cells[y][x];
    }
    if (coloured) chart += kReset;
    if (y + 1 < kChartRows) chart += '\n';
  }
  return chart;
}

/// The dashboard's screen after `tick` ticks: header with the PnL figure, chart, footer with the clock.
std::string Screen(const std::vector<double>& walk, int tick) {
  const std::vector<double> prices(walk.begin() + tick, walk.begin() + tick + kChartColumns);
  char header[160];
  std::snprintf(header, sizeof header,
                " KALDOREX v1.2 | \x1b[1;36mBTC/USDT\x1b[0m | PnL: \x1b[1;33m%.2f\x1b[0m | LOGIC: "
                "\x1b[90mIDLE\x1b[0m\n",
                (prices.back() - walk.front()) * 10);
  char footer[160];
  std::snprintf(footer, sizeof footer,
                "\n\n \x1b[7m Q \x1b[0m Quit | \x1b[7m V \x1b[0m Theme | \x1b[7m S \x1b[0m Algo-Signal | "
                "14:03:%02d.%03d",
                tick / 10 % 60, tick % 10 * 100);
  return std::string(header) + "\n" + Chart(prices) + footer;
}

void BM_FrameOneTick(benchmark::State& state) {
  const std::vector<double> walk = Walk(kChartColumns + 2);
  const std::string screens[2] = {Screen(walk, 0), Screen(walk, 1)};
  ui::PaintMemory memory;
  std::string out;
  ui::AppendFrame(out, screens[0], kTerminal, memory);
  std::size_t next = 1;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(ui::AppendFrame(out, screens[next], kTerminal, memory));
    next ^= 1;
  }
  state.counters["bytes_out"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FrameOneTick);

void BM_FrameFullRepaint(benchmark::State& state) {
  const std::vector<double> walk = Walk(kChartColumns + 1);
  const std::string screen = Screen(walk, 0);
  ui::PaintMemory memory;
  std::string out;
  for (auto _ : state) {
    memory.Forget();
    out.clear();
    benchmark::DoNotOptimize(ui::AppendFrame(out, screen, kTerminal, memory));
  }
  state.counters["bytes_out"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FrameFullRepaint);

/// 1 MB of what a terminal sends: typing, UTF-8 text, arrows, modified keys, pastes and mouse reports.
std::string MixedInput() {
  const std::vector<std::string_view> pieces = {
      "q", "s", "v", "hello ", "\xc3\xb1", "\xe2\x82\xac", "\x1b[A", "\x1bOB", "\x1b[1;5C", "\x1b[5~",
      "\x1bq", "\x1b", "\r", "\x7f", "\x1b[200~pasted text\x1b[201~", "\x1b[<0;10;5M", "\x1bOP", "\x03"};
  std::mt19937 random(3);
  std::string input;
  while (input.size() < (1 << 20)) input += pieces[random() % pieces.size()];
  return input;
}

void BM_DecodeKeys1MB(benchmark::State& state) {
  const std::string input = MixedInput();
  constexpr std::size_t kRead = 4096;  // what one read from the terminal returns at most
  std::vector<ui::Key> keys;
  for (auto _ : state) {
    ui::KeyDecoder decoder;
    for (std::size_t at = 0; at < input.size(); at += kRead) {
      keys.clear();
      decoder.Feed(std::string_view(input).substr(at, kRead), keys);
      benchmark::DoNotOptimize(keys.data());
    }
    decoder.Flush(keys);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeKeys1MB)->Unit(benchmark::kMillisecond);

/// A 200-cell chart-like line: label, axis, coloured glyph runs with blanks between them.
std::string ColouredLine() {
  std::string line = "   230.12 \xe2\x94\xa4";
  while (ui::CellWidth(line) < 195) {
    line += kSeriesColour;
    line += "\xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf";
    line += kReset;
    line += "  ";
  }
  while (ui::CellWidth(line) < 200) line += ' ';
  return line;
}

void BM_CellWidth200(benchmark::State& state) {
  const std::string line = ColouredLine();
  for (auto _ : state) benchmark::DoNotOptimize(ui::CellWidth(line));
}
BENCHMARK(BM_CellWidth200);

void BM_AppendCut200To80(benchmark::State& state) {
  const std::string line = ColouredLine();
  std::string out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(ui::AppendCut(out, line, 80));
  }
}
BENCHMARK(BM_AppendCut200To80);

}  // namespace
