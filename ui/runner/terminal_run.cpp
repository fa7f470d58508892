/*
 * Holds one run's terminal, painter, timers and command tasks together, from taking the screen to
 * giving it back. Events from the terminal pass through the filter to the given sink, while the
 * loop sleeps until NextDeadline and then calls RunDue with the time. Timers and tasks hold tokens
 * of one stop source, which Finish triggers before it waits for the tasks.
 */
#include "ui/runner/terminal_run.h"

#include <algorithm>
#include <utility>

namespace ui {
namespace {

// Lets the terminal settle on the normal screen before its modes change back.
constexpr std::chrono::milliseconds kHandBackPause{10};

// The ending waits for the hand-back, pauses, and the entry then waits for its error line; what is left
// of the limit is room for the rest: waking the loop, stopping the tasks, leaving the process.
constexpr std::chrono::milliseconds kEndingRoom{40};
// With a limit of 500 ms, the pause and the room take 50, so the two patience values may add up to
// 450 at most; raising them past that stops the build.
static_assert(kHandBackPatience + kHandBackPause + kReportPatience + kEndingRoom <= kEndingLimit,
              "an ending on a terminal that stops reading must stay within its limit");

}  // namespace

void EventFilter::Key(ui::Key key) { target_.Key(std::move(key)); }

void EventFilter::Resize(TerminalSize size) {
  // The lock stays held while the report is forwarded, so two reports cannot overtake each other
  // between comparing and sending; the target must not report a size back from inside the call.
  std::lock_guard lock(mutex_);
  if (lastSize_ && lastSize_->columns == size.columns && lastSize_->rows == size.rows) return;
  lastSize_ = size;
  target_.Resize(size);
}

void EventFilter::Interrupt() {
  if (FirstSignal()) target_.Interrupt();
}

void EventFilter::Quit() {
  if (FirstSignal()) target_.Quit();
}

void EventFilter::Fail(Failure failure) { target_.Fail(std::move(failure)); }

std::future<void> EventFilter::Suspend(std::chrono::steady_clock::time_point deadline) {
  return target_.Suspend(deadline);
}

void EventFilter::Resume() { target_.Resume(); }

bool EventFilter::FirstSignal() {
  std::lock_guard lock(mutex_);
  return !std::exchange(signalled_, true);
}

TerminalRun::TerminalRun(bool altScreen, const TerminalSetup& setup, EventSink& sink, std::stop_source stop,
                         const TerminalFactory& open, const LoopClock& clock)
    : clock_(clock),
      stop_(std::move(stop)),
      filter_(sink),
      terminal_(open(filter_, setup)),
      painter_(*terminal_, kPaintInterval, clock),
      timers_(stop_.get_token(), sink),
      commands_(stop_.get_token(), sink) {
  terminal_->PrepareCrashHandBack(HandBackSequence(altScreen));
  painter_.TakeOver(altScreen);
  painter_.Start(clock_.Now());
}

TerminalRun::~TerminalRun() {
  if (!finished_) Finish(Failure{});
}

std::optional<TerminalRun::Clock::time_point> TerminalRun::NextDeadline() const {
  const auto timer = timers_.Next();
  const auto paint = painter_.DueAt();
  // Also covers neither being set: `paint` is then empty, and so is the result.
  if (!timer || !paint) return timer ? timer : paint;
  return std::min(*timer, *paint);
}

void TerminalRun::RunDue(Clock::time_point now) {
  timers_.RunDue(now);
  painter_.PaintDue(now);
}

std::optional<std::string> TerminalRun::Finish(std::optional<Failure> failure) {
  if (std::exchange(finished_, true)) return std::nullopt;
  const bool clean = !failure;
  stop_.request_stop();
  timers_.Clear();
  commands_.Join();
  terminal_->StopInput();
  // Read after the tasks are joined, so a slow task does not use up the terminal's share; Stop and
  // HandBack then spend one deadline between them rather than one each.
  const auto deadline = clock_.Now() + kHandBackPatience;
  painter_.Stop(clean, deadline);
  painter_.HandBack(deadline);
  clock_.Pause(kHandBackPause);
  terminal_->Restore();
  if (clean) return std::nullopt;
  if (failure->panic) terminal_->ReportPanic(PanicReport(failure->panic->description), failure->panic->trace);
  return std::string(kKilledPrefix) + failure->cause;
}

std::string PanicReport(std::string_view description) {
  std::string report = "Caught panic:\n\n";
  report += description;
  report += "\n\nRestoring terminal...\n\n";
  return report;
}

}  // namespace ui
