#pragma once
// The painter: the shell around the frame builder. It keeps the pending text, paints it on a fixed grid
// of 1/60 s, and owns every write of control sequences, all under one lock, so a paint never interleaves
// with the takeover, the hand-back or a size change.
//
// It has no thread of its own. Texts come from the loop's thread only, so that thread also paints: it
// sleeps until the painter's next grid point (DueAt) as it sleeps until its timers, and paints then
// (PaintDue). A tick so costs the program two wake-ups of one thread, the tick and its paint, with no
// hand-off between threads, and nothing wakes while nothing changes.
//
// Writes never wait for the terminal: bytes it does not take stay queued and go out first at a later
// grid point, and no new paint starts before the last one has gone out whole, so a terminal that stops
// reading holds neither the lock nor the program. Only the endings wait for the terminal, and only
// until a deadline they are given.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ui/backend.h"
#include "ui/frame.h"

namespace ui {

/// Time between paints: one second / 60, in whole nanoseconds.
inline constexpr std::chrono::nanoseconds kPaintInterval{1'000'000'000 / 60};
/// The longest a stalled terminal waits between two offers of the bytes it has not taken yet.
inline constexpr std::chrono::milliseconds kLongestRetry{250};
/// How long an ending or a stop waits for a terminal that does not read before it gives up on the
/// hand-back sequence; with what follows it, an ending stays within kEndingLimit (ui/terminal_run.h).
inline constexpr std::chrono::milliseconds kHandBackPatience{350};

/// The bytes that take the terminal over at start (alternate screen, hidden cursor, bracketed paste).
std::string TakeoverSequence(bool altScreen);
/// The bytes that give the terminal back at the end, undoing the takeover.
std::string HandBackSequence(bool altScreen);

/// The paint time for a text handed over at `now`: the first point of the grid at or after `now`, where
/// `earliest` is the next grid point not yet painted and the grid continues every `interval` from it.
std::chrono::steady_clock::time_point NextPaint(std::chrono::steady_clock::time_point earliest,
                                                std::chrono::nanoseconds interval,
                                                std::chrono::steady_clock::time_point now);

/// Paints handed-over texts to `output` at most once per interval, one write per paint. Every member may
/// be called from any thread; PaintDue is meant for the thread that hands texts over.
class Painter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Painter(Output& output, std::chrono::nanoseconds interval = kPaintInterval);
  /// Gives the terminal back if it was taken over.
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  /// Writes the takeover sequence; the hand-back is then owed and written at the latest on destruction.
  void TakeOver(bool altScreen);
  /// Starts the paint grid: the first paint comes one interval after `now`.
  void Start(Clock::time_point now = Clock::now());
  /// Makes `text` the pending text, replacing one not yet painted; an empty text is painted as " ".
  void Show(std::string text);
  /// Sets the terminal size and forces the next paint to rewrite every line.
  void Resize(TerminalSize size);
  /// The grid point at which PaintDue has work, if any: a pending text, or bytes the terminal has not taken.
  std::optional<Clock::time_point> DueAt() const;
  /// Paints the pending text if its grid point has come by `now` (first offering the terminal what it has
  /// not taken yet); otherwise does nothing.
  void PaintDue(Clock::time_point now);
  /// Stops the paint grid; with `lastPaint` the pending text is painted once more, after what the
  /// terminal has not taken yet, waiting for it until `deadline` at most.
  void Stop(bool lastPaint, Clock::time_point deadline);
  /// Writes the hand-back sequence if the takeover is still owed one, after what the terminal has not
  /// taken yet; waits for the terminal until `deadline` at most, then gives up on the rest.
  void HandBack(Clock::time_point deadline);
  /// Gives the screen back for a job-control stop (waiting for the terminal until `deadline` at most) and
  /// holds every paint until Resume.
  void Suspend(Clock::time_point deadline);
  /// Takes the screen over again after a stop (or writes the takeover again after a stop it did not see)
  /// and sets the latest text to be repainted whole at the next grid point: see DueAt.
  void Resume();

 private:
  void ScheduleLocked(Clock::time_point notBefore);
  void HandBackLocked(Clock::time_point deadline);
  void PaintLocked();
  void SendLocked(std::string_view bytes);
  void OfferUnsentLocked();
  void DrainLocked(Clock::time_point deadline);

  Output& output_;
  std::chrono::nanoseconds interval_;
  mutable std::mutex mutex_;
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
  bool running_ = false;                    ///< the grid has started and not been stopped
  std::optional<Clock::time_point> paintAt_;  ///< the grid point of the next paint, while one is set
  Clock::time_point earliest_;              ///< the next grid point not yet painted
};

}  // namespace ui
