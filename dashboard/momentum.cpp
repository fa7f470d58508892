/*
 * Turns a price's distance from the recent mean into a stamped, coloured alert line, and drops the
 * oldest line once the list exceeds its cap.
 */
#include <string_view>

#include "dashboard/model.h"

namespace dashboard {
namespace {

constexpr std::size_t kWindow = 10;
constexpr double kThreshold = 0.5;

std::string Alert(std::string_view colour, const std::string& stamp, std::string_view text) {
  std::string line;
  line.reserve(64);
  line.append(colour).append("[").append(stamp).append("] ").append(text).append("\x1b[0m");
  return line;
}

}  // namespace

void calculateSignal(model& m, double currentPrice, Clock now) {
  if (m.prices.size() < kWindow) return;
  double sum = 0;
  // The newest price is already in the window and pulls the mean along: after nine prices of 230,
  // 230.6 gives a mean of 230.06 and a difference of 0.54, an alert, while 230.5 gives only 0.45.
  for (auto it = m.prices.end() - kWindow; it != m.prices.end(); ++it) sum += *it;
  const std::string timestamp = ClockStamp(now());
  const double avg = sum / static_cast<double>(kWindow);
  const double diff = currentPrice - avg;

  std::string newSignal;
  if (diff > kThreshold) {
    newSignal = Alert("\x1b[32m", timestamp, "ALPHA: BULLISH MOMENTUM | Target: Upward");
  } else if (diff < -kThreshold) {
    newSignal = Alert("\x1b[31m", timestamp, "ALPHA: BEARISH SQUEEZE | Target: Downward");
  } else {
    return;
  }
  if (!m.signals.empty() && m.signals.back() == newSignal) return;
  m.signals.push_back(std::move(newSignal));
  if (m.signals.size() > kAlertCap) m.signals.erase(m.signals.begin());
}

}  // namespace dashboard
