#pragma once
// One run on the terminal, the part of it that does not depend on the application's types: the
// terminal, the painter, the timers and the command tasks, and the order in which they start and stop.
// The Run template in ui/runner/runner.h drives it with an application.

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "ui/platform/backend.h"
#include "ui/clock.h"
#include "ui/runner/painter.h"
#include "ui/runner/tasks.h"

namespace ui {

/// However a run is asked to end (a key, a signal), it is over this long after at the latest, even on a
/// terminal that stops reading: what the terminal has not taken by then is given up.
inline constexpr std::chrono::milliseconds kEndingLimit{500};

/// Stands between a backend and the loop: drops a size report equal to the one before it and lets through
/// only the first interrupt or terminate signal; everything else goes on to `target` as it comes.
class EventFilter final : public EventSink {
 public:
  explicit EventFilter(EventSink& target) : target_(target) {}

  void Key(ui::Key key) override;
  void Resize(TerminalSize size) override;
  void Interrupt() override;
  void Quit() override;
  void Fail(Failure failure) override;
  std::future<void> Suspend(std::chrono::steady_clock::time_point deadline) override;
  void Resume() override;

 private:
  bool FirstSignal();

  EventSink& target_;
  std::mutex mutex_;
  std::optional<TerminalSize> lastSize_;
  bool signalled_ = false;
};

/// One run's terminal and tasks. Constructing it performs the start of a run up to painting;
/// Finish (or, failing that, destruction) performs the end in order. The loop's thread sleeps until
/// NextDeadline and then calls RunDue: it serves the timers and the paints itself, and it alone writes to
/// the terminal. Every member but the constructor's `sink` is for the loop's thread only.
class TerminalRun {
 public:
  using Clock = std::chrono::steady_clock;

  /// Opens the terminal through `open`, set up as `setup` says, takes it over and starts painting. `sink`
  /// receives every event; `stop` is the run's shared cancellation; `clock` tells the time. Throws ui::Error
  /// when the terminal cannot be prepared.
  TerminalRun(bool altScreen, const TerminalSetup& setup, EventSink& sink, std::stop_source stop,
              const TerminalFactory& open, const LoopClock& clock);
  /// Ends the run killed if Finish was not called.
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  /// Hands a screen text to the painter.
  void Show(std::string text) { painter_.Show(std::move(text), clock_.Now()); }
  /// Applies a size report to the painter before the application sees it.
  void Resize(TerminalSize size) { painter_.Resize(size); }
  /// Starts reading keys and querying the terminal size.
  void StartInput() { terminal_->StartInput(stop_.get_token()); }
  /// Runs `job` on the loop's thread once `due` has passed (see RunDue).
  void Schedule(Clock::time_point due, TimerJob job) { timers_.Schedule(due, std::move(job)); }
  /// Runs `job` at once on a task of its own.
  void StartTask(Job job) { commands_.Start(std::move(job)); }
  /// Waits until every task started so far has finished; each must end by itself. For a stepped run.
  void AwaitTasks() { commands_.Join(); }
  /// When the loop has work of its own next: the earliest timer or the next paint.
  std::optional<Clock::time_point> NextDeadline() const;
  /// Runs the timers that are due at `now` and paints if the paint is due.
  void RunDue(Clock::time_point now);
  /// Gives the screen back for a job-control stop, waiting for the terminal until `deadline` at most; paints
  /// wait until Resume.
  void Suspend(Clock::time_point deadline) { painter_.Suspend(deadline); }
  /// Takes the screen over again after a stop; the next paint slot repaints all of it.
  void Resume() { painter_.Resume(clock_.Now()); }

  /// Ends the run: cleanly without `failure`, killed with it. Returns the run's error text, if any.
  /// Stops every task, stops input, paints once more on a clean end, gives the terminal back, then
  /// writes a panic report when the failure carries one. Only the first call does anything.
  std::optional<std::string> Finish(std::optional<Failure> failure);

 private:
  const LoopClock& clock_;
  std::stop_source stop_;
  EventFilter filter_;
  std::unique_ptr<Terminal> terminal_;
  Painter painter_;
  Timers timers_;
  CommandRunner commands_;
  // Destroyed before the tasks above, so that they end even when construction fails half-way.
  struct StopOnExit {
    std::stop_source& source;
    ~StopOnExit() { source.request_stop(); }
  } stopOnExit_{stop_};
  bool finished_ = false;
};

/// The report written after the terminal is given back when application code failed.
std::string PanicReport(std::string_view description);

}  // namespace ui
