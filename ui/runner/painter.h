#pragma once
// The painter: the shell around the frame builder. It keeps the pending text, paints it in paint slots at
// least 1/60 s apart, and owns every write of control sequences. It belongs to the loop's thread, which
// alone writes to the terminal, so a paint never interleaves with the takeover, the hand-back or a size
// change, and nothing locks.
//
// It has no thread of its own. Texts come from the loop's thread, so that thread also paints: a text
// handed over when the last paint is at least one interval old is painted at once, as it is handed over;
// one handed over sooner waits for the slot one interval after the last paint, and the loop sleeps until
// then (DueAt) as it sleeps until its timers, and paints the latest text (PaintDue). A tick so costs the
// program one wake-up of one thread, with no hand-off between threads, and nothing wakes while nothing
// changes. The first slot opens one interval after the start, so the first paint already shows the screen
// laid out for the first size report.
//
// Writes never wait for the terminal: bytes it does not take stay queued and go out first in a later
// slot, and no new paint starts before the last one has gone out whole, so a terminal that stops reading
// does not hold the program. Only the endings wait for the terminal, and only until a
// deadline they are given.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ui/platform/backend.h"
#include "ui/clock.h"
#include "ui/text/frame.h"
#include "ui/runner/loop_thread.h"

namespace ui {

/// Time between paints: one second / 60, in whole nanoseconds.
inline constexpr std::chrono::nanoseconds kPaintInterval{1'000'000'000 / 60};
/// The longest a stalled terminal waits between two offers of the bytes it has not taken yet.
inline constexpr std::chrono::milliseconds kLongestRetry{250};

/// The bytes that take the terminal over at start (alternate screen, hidden cursor, bracketed paste).
std::string TakeoverSequence(bool altScreen);
/// The bytes that give the terminal back at the end, undoing the takeover.
std::string HandBackSequence(bool altScreen);

/// Paints handed-over texts to `output`, never two paints less than one interval apart, one write per
/// paint. Only the thread that made it may call it (LoopThread): the loop's.
class Painter {
 public:
  using Clock = std::chrono::steady_clock;

  /// Paints to `output`; `clock` tells how long the endings have waited for the terminal.
  explicit Painter(Output& output, std::chrono::nanoseconds interval = kPaintInterval,
                   const LoopClock& clock = SteadyClock::Instance());
  /// Gives the terminal back if it was taken over.
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  /// Writes the takeover sequence; the hand-back is then owed and written at the latest on destruction.
  void TakeOver(bool altScreen);
  /// Starts painting: the first slot opens one interval after `now`.
  void Start(Clock::time_point now);
  /// Makes `text`, handed over at `now`, the pending text, replacing one not yet painted, and paints it at
  /// once when the slot is free: the last paint at least one interval old and none set (see DueAt). An
  /// empty text is painted as " ".
  void Show(std::string text, Clock::time_point now);
  /// Sets the terminal size and forces the next paint to rewrite every line.
  void Resize(TerminalSize size);
  /// When PaintDue has work, if it has any: a pending text waiting for its slot, or bytes the terminal has
  /// not taken, offered again after a back-off.
  std::optional<Clock::time_point> DueAt() const;
  /// Paints the pending text if its time has come by `now` (first offering the terminal what it has not
  /// taken yet); otherwise does nothing.
  void PaintDue(Clock::time_point now);
  /// Stops painting; with `lastPaint` the pending text is painted once more, after what the terminal has
  /// not taken yet, waiting for it until `deadline` at most.
  void Stop(bool lastPaint, Clock::time_point deadline);
  /// Writes the hand-back sequence if the takeover is still owed one, after what the terminal has not
  /// taken yet; waits for the terminal until `deadline` at most, then gives up on the rest.
  void HandBack(Clock::time_point deadline);
  /// Gives the screen back for a job-control stop (waiting for the terminal until `deadline` at most) and
  /// holds every paint until Resume.
  void Suspend(Clock::time_point deadline);
  /// Takes the screen over again at `now` after a stop (or writes the takeover again after a stop it did not
  /// see) and sets the latest text to be repainted whole in the next slot: see DueAt.
  void Resume(Clock::time_point now);

 private:
  void SchedulePaint(Clock::time_point notBefore);
  void Serve(Clock::time_point now);
  void WriteHandBack(Clock::time_point deadline);
  bool Paint();
  void Send(std::string_view bytes);
  void OfferUnsent();
  void Drain(Clock::time_point deadline);

  Output& output_;
  std::chrono::nanoseconds interval_;
  const LoopClock& clock_;
  LoopThread thread_;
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
  bool running_ = false;                    ///< painting has started and not been stopped
  std::optional<Clock::time_point> paintAt_;  ///< when the next paint or offer is set for, while one is
  Clock::time_point nextSlot_;              ///< one interval after the last write of a paint (or the start)
};

}  // namespace ui
