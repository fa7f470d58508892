/*
 * Holds the state transitions of the dashboard and its simulated price feed. Init arms the first
 * timer, whose message comes back through Update; handling that tick changes the prices and arms
 * the next timer. Key and resize messages change the model without touching the timer chain.
 */
#include <chrono>
#include <random>
#include <utility>
#include <variant>

#include "dashboard/model.h"

namespace dashboard {
namespace {

constexpr std::chrono::milliseconds kTickDelay{100};
constexpr double kChangeScale = 0.8;
constexpr double kPnlFactor = 10;

// One generator for the process, seeded differently on every run. The feed draws when its timer fires,
// on the loop's thread, which is the only one that draws.
double DrawNormal() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    const auto clock_seed = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // A seed_seq keeps 32 bits of each value, so the clock count goes in as two halves.
    std::seed_seq seed{device(), device(), static_cast<unsigned>(clock_seed),
                       static_cast<unsigned>(clock_seed >> 32)};
    return std::mt19937_64(seed);
  }();
  // The distribution is new for each draw, so only the generator carries state between calls.
  std::normal_distribution<double> standard_normal(0.0, 1.0);
  return standard_normal(generator);
}

}  // namespace

model StartingModel() {
  model m;
  m.prices = {230.0};
  m.symbol = "BTC/USDT";
  return m;
}

Command doTick() {
  return Command::Tick(kTickDelay, [](std::chrono::system_clock::time_point) {
    return tickMsg{DrawNormal() * kChangeScale};
  });
}

std::optional<Command> Init() { return doTick(); }

std::pair<model, std::optional<Command>> Update(model m, const Msg& msg, Clock now) {
  using Result = std::pair<model, std::optional<Command>>;
  return std::visit(
      ui::Overload{
          [&](const ui::WindowSizeMsg& size) -> Result {
            m.width = size.width;
            m.height = size.height;
            return {std::move(m), std::nullopt};
          },
          [&](const tickMsg& tick) -> Result {
            // Needs at least one price, which StartingModel supplies; the trim below removes one
            // only above the cap.
            const double newPrice = m.prices.back() + tick.change;
            m.prices.push_back(newPrice);
            if (m.prices.size() > kHistoryCap) m.prices.erase(m.prices.begin());
            // Runs after the push, because the detector's mean includes the newest price.
            if (m.signalActive) calculateSignal(m, newPrice, now);
            m.pnl = tick.change * kPnlFactor + m.pnl;
            m.lastTick = now();
            // One new timer per handled tick keeps the feed going; without it the prices would
            // stop, and a second would double the rate.
            return {std::move(m), doTick()};
          },
          [&](const ui::KeyMsg& key) -> Result {
            if (key.name == "q" || key.name == "esc") return {std::move(m), Command::Quit()};
            if (key.name == "s") {
              m.signalActive = !m.signalActive;
              // Cleared on switching either way, so analysis starts with an empty list.
              m.signals.clear();
            } else if (key.name == "v") {
              m.viewMode = !m.viewMode;
            }
            return {std::move(m), std::nullopt};
          },
      },
      msg);
}

}  // namespace dashboard
