#pragma once
// The painter: the shell around the frame builder. It keeps the pending text, paints it on a fixed grid
// of 1/60 s from its own thread, and owns every write of control sequences, all under one lock, so a
// paint never interleaves with the takeover, the hand-back or a size change.
//
// The paint thread sleeps on an alarm that a new text sets to its grid point, so it wakes once per paint
// and never while nothing is pending.
//
// Writes never wait for the terminal: bytes it does not take stay queued and go out first at a later
// grid point, and no new paint starts before the last one has gone out whole, so a terminal that stops
// reading holds neither the lock nor the program. Only the endings wait for the terminal, and only
// until a deadline they are given.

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
/// The longest a stalled terminal waits between two offers of the bytes it has not taken yet.
inline constexpr std::chrono::milliseconds kLongestRetry{250};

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

  /// The paint thread, once started, ends when `stop` is requested or Stop is called. An exception
  /// escaping it goes to `failures` as a panic.
  Painter(Output& output, EventSink& failures, std::stop_token stop,
          std::chrono::nanoseconds interval = kPaintInterval);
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
  /// Stops the paint timer and waits for it; with `lastPaint` the pending text is painted once more,
  /// after what the terminal has not taken yet, waiting for it until `deadline` at most.
  void Stop(bool lastPaint, Clock::time_point deadline);
  /// Writes the hand-back sequence if the takeover is still owed one, after what the terminal has not
  /// taken yet; waits for the terminal until `deadline` at most, then gives up on the rest.
  void HandBack(Clock::time_point deadline);
  /// Gives the screen back for a job-control stop (waiting for the terminal until `deadline` at most) and
  /// holds every paint until Resume.
  void Suspend(Clock::time_point deadline);
  /// Takes the screen over again after a stop (or writes the takeover again after a stop it did not see)
  /// and repaints the latest text whole.
  void Resume();

 private:
  void Serve();
  void PaintAt(Clock::time_point now);
  void ScheduleLocked(Clock::time_point notBefore);
  void PaintLocked();
  void SendLocked(std::string_view bytes);
  void OfferUnsentLocked();
  void DrainLocked(Clock::time_point deadline);

  Output& output_;
  EventSink& failures_;
  std::stop_token stop_;
  std::chrono::nanoseconds interval_;
  std::mutex mutex_;
  Alarm alarm_;
  std::stop_callback<ReleaseOnStop> releaseOnStop_;
  std::optional<std::string> pending_;
  std::optional<std::string> painted_;  ///< the text of the last paint, repainted after a stop
  std::string unsent_;                  ///< bytes written that the terminal has not taken yet, in order
  std::chrono::nanoseconds retry_;      ///< how long the terminal may take before it is offered them again
  PaintMemory memory_;
  TerminalSize size_;
  std::string frame_;
  std::optional<bool> takenOverAltScreen_;  ///< set while a hand-back is owed
  bool altScreen_ = false;                  ///< the screen of the last takeover, for taking it over again
  bool suspended_ = false;                  ///< given back for a stop: nothing is painted
  bool running_ = false;                    ///< the paint thread has started and not been told to stop
  std::optional<Clock::time_point> paintAt_;  ///< the grid point the alarm is set to, while it is set
  Clock::time_point earliest_;              ///< the next grid point not yet painted
  std::thread thread_;
};

}  // namespace ui
