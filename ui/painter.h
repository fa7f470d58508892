#pragma once
// The painter: the shell around the frame builder. It keeps the pending text, paints it on a fixed grid
// of 1/60 s from its own thread, and owns every write of control sequences, all under one lock, so a
// paint never interleaves with the takeover, the hand-back or a size change.
//
// The paint thread sleeps on an alarm that a new text sets to its grid point, so it wakes once per paint
// and never while nothing is pending.

#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "ui/alarm.h"
#include "ui/backend.h"
#include "ui/frame.h"

namespace ui {

/// Time between paints: one second / 60, in whole nanoseconds.
inline constexpr std::chrono::nanoseconds kPaintInterval{1'000'000'000 / 60};

/// The bytes that take the terminal over at start (alternate screen, hidden cursor, bracketed paste).
std::string TakeoverSequence(bool altScreen);
/// The bytes that give the terminal back at the end, undoing the takeover.
std::string HandBackSequence(bool altScreen);

/// The paint time for a text handed over at `now`: the first point of the grid at or after `now`, where
/// `earliest` is the next grid point not yet painted and the grid continues every `interval` from it.
std::chrono::steady_clock::time_point NextPaint(std::chrono::steady_clock::time_point earliest,
                                                std::chrono::nanoseconds interval,
                                                std::chrono::steady_clock::time_point now);

/// Paints handed-over texts to `output` at most once per interval, one write per paint.
class Painter {
 public:
  using Clock = std::chrono::steady_clock;

  /// The paint thread, once started, ends when `stop` is requested or Stop is called.
  Painter(Output& output, std::stop_token stop, std::chrono::nanoseconds interval = kPaintInterval);
  /// Stops painting without a last paint and gives the terminal back if it was taken over.
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  /// Writes the takeover sequence; the hand-back is then owed and written at the latest on destruction.
  void TakeOver(bool altScreen);
  /// Starts the paint timer: the first paint comes one interval from now.
  void Start();
  /// Makes `text` the pending text, replacing one not yet painted; an empty text is painted as " ".
  void Show(std::string text);
  /// Sets the terminal size and forces the next paint to rewrite every line.
  void Resize(TerminalSize size);
  /// Stops the paint timer and waits for it; with `lastPaint` the pending text is painted once more.
  void Stop(bool lastPaint);
  /// Writes the hand-back sequence if the takeover is still owed one.
  void HandBack();

 private:
  void Serve();
  void ScheduleLocked();
  void PaintLocked();

  Output& output_;
  std::stop_token stop_;
  std::chrono::nanoseconds interval_;
  std::mutex mutex_;
  Alarm alarm_;
  std::stop_callback<ReleaseOnStop> releaseOnStop_;
  std::optional<std::string> pending_;
  PaintMemory memory_;
  TerminalSize size_;
  std::string frame_;
  std::optional<bool> takenOverAltScreen_;  ///< set while a hand-back is owed
  bool running_ = false;                    ///< the paint thread has started and not been told to stop
  std::optional<Clock::time_point> paintAt_;  ///< the grid point the alarm is set to, while it is set
  Clock::time_point earliest_;              ///< the next grid point not yet painted
  std::thread thread_;
};

}  // namespace ui
