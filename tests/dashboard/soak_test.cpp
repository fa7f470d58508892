// A long run of the dashboard in process: a million ticks through Update and View, first with changes
// drawn as the feed draws them, then with walks to extreme prices (through zero, to ±1e6 and ±1e12). On
// every tick the model keeps its invariants and every screen is well formed; memory stays flat.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/model.h"
#include "tests/dashboard/dashboard_screens.h"

#ifdef KALDOREX_SANITIZED
// Freed blocks wait in AddressSanitizer's quarantine (256 MB by default) before they are reused, which
// would read as growth; a small quarantine still catches use after free within a tick.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace dashboard {
namespace {

#ifdef KALDOREX_SANITIZED
constexpr long kTicks = 200'000;
#else
constexpr long kTicks = 1'000'000;
#endif
constexpr long kMemoryBaselineTick = kTicks / 10;
constexpr long kOtherSizesEvery = 1000;
constexpr long kAnalysisKeyEvery = 5003;
constexpr long kThemeKeyEvery = 7919;
constexpr long kAllowedGrowthKiB = 8 * 1024;

using dashboard_screens::kFooterStart;
using dashboard_screens::kPanelTitle;
using dashboard_screens::kWaiting;
using dashboard_screens::Lines;

// The clock the run reads: a tick every 100 ms from a fixed morning.
LocalTime soakNow;
LocalTime SoakClock() { return soakNow; }

struct Size {
  std::int64_t width;
  std::int64_t height;
};
constexpr Size kUsualSize{80, 24};
constexpr Size kOtherSizes[] = {{200, 60}, {12, 8}};

std::string Header(const model& m) {
  char pnl[400];
  std::snprintf(pnl, sizeof pnl, "%.2f", m.pnl);
  return dashboard_screens::Header(pnl, m.signalActive);
}

// The value a chart row's label (the text before the axis glyph) reads, and half a unit of its last digit.
struct Label {
  double value = 0;
  double tolerance = 0;
};

std::optional<Label> ReadLabel(std::string_view row) {
  const std::size_t axis = std::min(row.find(" ┤"), row.find(" ┼"));
  if (axis == std::string_view::npos) return std::nullopt;
  std::string_view text = row.substr(0, axis);
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  Label label;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), label.value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const std::size_t point = text.find('.');
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
  label.tolerance = 0.5 * std::pow(10.0, -decimals) + std::abs(label.value) * 1e-15;
  return label;
}

// What is wrong with the screen View composed for `m`; empty when nothing is.
std::string ScreenProblems(const model& m) {
  const std::string screen = View(m);
  const std::vector<std::string_view> lines = Lines(screen);
  const std::size_t panel = m.signalActive ? 1 + std::max<std::size_t>(m.signals.size(), 1) : 0;
  if (lines.size() < 5 + panel) return "too few lines";
  const std::size_t chartRows = lines.size() - 4 - panel;
  if (lines[0] != Header(m)) return "header: " + std::string(lines[0]);
  if (!lines[1].empty()) return "no empty line under the header";

  const auto [lowest, highest] = std::minmax_element(m.prices.begin(), m.prices.end());
  const std::int64_t height = m.height / 2 - 3;
  if (*lowest != *highest && height > 0 &&
      (chartRows < static_cast<std::size_t>(height) || chartRows > static_cast<std::size_t>(height) + 2)) {
    return std::to_string(chartRows) + " chart rows for a height of " + std::to_string(height);
  }
  std::size_t markers = 0;
  for (std::size_t row = 2; row < 2 + chartRows; ++row) {
    markers += lines[row].find("┼") != std::string_view::npos;
    if (lines[row].find("┤") == std::string_view::npos && lines[row].find("┼") == std::string_view::npos) {
      return "chart row " + std::to_string(row) + " has no axis";
    }
  }
  if (markers != 1) return std::to_string(markers) + " first-value markers";
  // Resampling to the chart's width keeps the first and the newest price and interpolates between the
  // others, so the top row stands for a value from the larger of those two up to the highest price.
  const auto top = ReadLabel(lines[2]);
  const auto bottom = ReadLabel(lines[1 + chartRows]);
  if (!top || !bottom) return "chart rows without labels";
  const auto [firstLow, firstHigh] = std::minmax(m.prices.front(), m.prices.back());
  if (top->value + top->tolerance < firstHigh || top->value - top->tolerance > *highest) {
    return "top label " + std::string(lines[2].substr(0, 24));
  }
  if (bottom->value - bottom->tolerance > firstLow || bottom->value + bottom->tolerance < *lowest) {
    return "bottom label " + std::string(lines[1 + chartRows].substr(0, 24));
  }

  if (m.signalActive) {
    if (lines[2 + chartRows] != kPanelTitle) return "no panel title";
    if (m.signals.empty() && lines[3 + chartRows] != kWaiting) return "no waiting line";
    for (std::size_t i = 0; i < m.signals.size(); ++i) {
      if (lines[3 + chartRows + i] != " > " + m.signals[i]) return "alert line " + std::to_string(i);
    }
  }
  if (!lines[lines.size() - 2].empty()) return "no empty line above the footer";
  if (lines.back() != std::string(kFooterStart) + ClockStamp(m.lastTick)) return "footer";
  return {};
}

// Where the price is heading in each stretch of the extreme walks, reached at the stretch's end.
constexpr double kTargets[] = {-1000.0, 1e6, -1e6, 1e12, -1e12, 230.0};

// The resident size as the kernel reports it; empty where there is no /proc to read it from.
std::optional<long> ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

TEST(Soak, AMillionTicksKeepTheModelAndTheScreenWhole) {
  using namespace std::chrono_literals;
  soakNow = {std::chrono::sys_days{std::chrono::year{2026} / 1 / 5} + 9h, 0s};
  std::mt19937_64 generator(20260105);
  std::normal_distribution<double> standardNormal(0.0, 1.0);
  const long normalTicks = kTicks * 7 / 10;
  const long stretch = (kTicks - normalTicks) / static_cast<long>(std::size(kTargets));

  model m = StartingModel();
  m = Update(std::move(m), ui::WindowSizeMsg{kUsualSize.width, kUsualSize.height}).first;
  std::optional<long> baselineKiB;
  double lowestPrice = m.prices.back();
  double highestPrice = m.prices.back();
  for (long tick = 1; tick <= kTicks; ++tick) {
    if (tick % kAnalysisKeyEvery == 0) m = Update(std::move(m), ui::KeyMsg{"s"}).first;
    if (tick % kThemeKeyEvery == 0) m = Update(std::move(m), ui::KeyMsg{"v"}).first;

    double change = standardNormal(generator) * 0.8;
    if (tick > normalTicks) {
      const long index = std::min<long>((tick - normalTicks - 1) / stretch, std::size(kTargets) - 1);
      const long left = std::max<long>(normalTicks + (index + 1) * stretch - tick + 1, 1);
      change += (kTargets[index] - m.prices.back()) / static_cast<double>(left);
    }

    soakNow.instant += 100ms;
    const model before = m;
    auto [next, command] = Update(m, tickMsg{change}, SoakClock);
    m = std::move(next);

    ASSERT_TRUE(command.has_value() && !command->IsQuit()) << "tick " << tick << ": the next tick is scheduled";
    ASSERT_EQ(m.prices.size(), std::min<std::size_t>(before.prices.size() + 1, kHistoryCap)) << "tick " << tick;
    ASSERT_EQ(m.prices.back(), before.prices.back() + change) << "tick " << tick;
    ASSERT_EQ(m.prices[m.prices.size() - 2], before.prices.back()) << "tick " << tick;
    ASSERT_EQ(m.pnl, change * 10 + before.pnl) << "tick " << tick;
    ASSERT_LE(m.signals.size(), kAlertCap) << "tick " << tick;
    ASSERT_EQ(m.symbol, "BTC/USDT") << "tick " << tick;
    ASSERT_EQ(m.lastTick, soakNow) << "tick " << tick;
    lowestPrice = std::min(lowestPrice, m.prices.back());
    highestPrice = std::max(highestPrice, m.prices.back());

    const std::string problems = ScreenProblems(m);
    ASSERT_EQ(problems, "") << "tick " << tick << " at 80x24";
    if (tick % kOtherSizesEvery == 0) {
      for (const Size size : kOtherSizes) {
        const model resized = Update(m, ui::WindowSizeMsg{size.width, size.height}).first;
        ASSERT_EQ(ScreenProblems(resized), "") << "tick " << tick << " at " << size.width << "x" << size.height;
      }
    }
    if (tick == kMemoryBaselineTick) baselineKiB = ResidentKiB();
  }

  EXPECT_LT(lowestPrice, -1e12 * 0.99) << "the walk reached the depths";
  EXPECT_GT(highestPrice, 1e12 * 0.99) << "the walk reached the heights";
  const std::optional<long> finalKiB = ResidentKiB();
  if (!baselineKiB || !finalKiB) {
    GTEST_SKIP() << "every tick kept the model and the screen whole, but memory was not checked: "
                    "this system has no /proc/self/status to read the resident size from";
  }
  EXPECT_LT(*finalKiB - *baselineKiB, kAllowedGrowthKiB) << "KiB grown since tick " << kMemoryBaselineTick;
}

}  // namespace
}  // namespace dashboard
