/*
 * Builds the text of one dashboard screen from the model and keeps nothing between calls. Until a
 * price exists, the screen is just the connecting message. After that, the status line, price
 * chart, signal panel (only while signals are active) and key footer are appended in that order to
 * one string.
 */
#include <charconv>
#include <string_view>

#include "chart/chart.h"
#include "dashboard/model.h"

namespace dashboard {
namespace {

constexpr std::string_view kConnecting = "Connecting to Pembrick Data-Center...";
constexpr std::string_view kAnalyzing = "\x1b[32mANALYZING\x1b[0m";
constexpr std::string_view kIdle = "\x1b[90mIDLE\x1b[0m";
constexpr std::string_view kPanelTitle = "\n \x1b[1;37m[ REAL-TIME MOMENTUM ANALYSIS ]\x1b[0m\n";
constexpr std::string_view kWaiting = " > \x1b[90mWaiting for price trend confirmation...\x1b[0m";
constexpr std::string_view kAlertJoin = "\n > ";
constexpr std::string_view kFooter =
    "\n\n \x1b[7m Q \x1b[0m Quit | \x1b[7m V \x1b[0m Theme | \x1b[7m S \x1b[0m Algo-Signal | ";
constexpr std::int64_t kChartSideMargin = 12;
constexpr std::int64_t kChartHeaderRows = 3;

// printf's "%.2f": fixed point, two decimals, rounded from the exact binary value.
void AppendTwoDecimals(std::string& out, double value) {
  // The largest double has 309 digits before the point, so with sign, point and two decimals 313
  // bytes are enough, and the result's error code needs no check.
  char digits[400];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  out.append(digits, result.ptr);
}

}  // namespace

std::string View(const model& m) {
  if (m.prices.empty()) return std::string(kConnecting);

  const chart::AnsiColor color = m.viewMode ? chart::Green : chart::Blue;
  // A width of 100 and a height of 40 ask for a chart of 88 by 17.
  const std::string graph = chart::Plot(m.prices, {chart::Height(m.height / 2 - kChartHeaderRows),
                                                   chart::Width(m.width - kChartSideMargin),
                                                   chart::SeriesColors({color})});

  std::string screen;
  // Only a size estimate to spare reallocations; longer signals still fit, as the string grows.
  screen.reserve(graph.size() + 512 + m.signals.size() * 96);
  screen.append(" KALDOREX v1.2 | \x1b[1;36m").append(m.symbol).append("\x1b[0m | PnL: \x1b[1;33m");
  AppendTwoDecimals(screen, m.pnl);
  screen.append("\x1b[0m | LOGIC: ").append(m.signalActive ? kAnalyzing : kIdle).append("\n");
  screen.append("\n").append(graph);
  if (m.signalActive) {
    screen.append(kPanelTitle);
    if (m.signals.empty()) {
      screen.append(kWaiting);
    } else {
      screen.append(" > ");
      for (std::size_t i = 0; i < m.signals.size(); ++i) {
        // The first signal follows the " > " already written, so "a" and "b" give " > a", then " >
        // b" on the next line.
        if (i > 0) screen.append(kAlertJoin);
        screen.append(m.signals[i]);
      }
    }
  }
  screen.append(kFooter).append(ClockStamp(m.lastTick));
  return screen;
}

}  // namespace dashboard
