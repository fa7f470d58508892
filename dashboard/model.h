#pragma once
// The dashboard's state, its messages and the operations the UI loop calls on it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dashboard/clock.h"
#include "ui/vocabulary.h"

namespace dashboard {

/// One simulated price change, delivered by the feed's timer.
struct tickMsg {
  double change = 0;
};

using Msg = std::variant<ui::KeyMsg, ui::WindowSizeMsg, tickMsg>;
using Command = ui::Cmd<Msg>;

/// The whole dashboard state, passed to Update and returned by value.
struct model {
  std::int64_t width = 0;             ///< terminal columns
  std::int64_t height = 0;            ///< terminal rows
  std::vector<double> prices;         ///< oldest first; never empty, at most kHistoryCap entries
  double pnl = 0;                     ///< running profit and loss
  std::string symbol;                 ///< instrument shown in the header
  LocalTime lastTick;                 ///< when the last tick was handled; zero before the first
  bool viewMode = false;              ///< chart colour switch ("Theme")
  bool signalActive = false;          ///< momentum analysis on or off
  std::vector<std::string> signals;   ///< alert lines, oldest first, at most kAlertCap

  /// Field by field, so that a test can check that nothing else changed.
  friend bool operator==(const model&, const model&) = default;
};

inline constexpr std::size_t kHistoryCap = 120;
inline constexpr std::size_t kAlertCap = 6;

/// The model a run starts from: one price of 230 for "BTC/USDT".
model StartingModel();

/// The feed's next tick: a 100 ms timer whose message carries a normal variate times 0.8, drawn on firing.
Command doTick();

/// Starts the feed; changes nothing.
std::optional<Command> Init();

/// Applies one message; `now` reads the local clock when a tick is handled.
std::pair<model, std::optional<Command>> Update(model m, const Msg& msg, Clock now = LocalNow);

/// The momentum detector: appends an alert when `currentPrice` strays more than 0.5 from the mean of the
/// last ten prices (the newest included). Reads the clock only when ten prices are there.
void calculateSignal(model& m, double currentPrice, Clock now = LocalNow);

/// The whole screen as one text.
std::string View(const model& m);

}  // namespace dashboard
