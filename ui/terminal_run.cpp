/*
 * Carries one terminal session from start to end on the steady clock. The filter sends keys,
 * failures, changed sizes and the first signal on to the sink, while a suspend and a resume act on
 * the painter directly. The loop asks NextDeadline how long it may sleep, and RunDue reads the
 * time itself. Finish ends the session once, with the destructor as fallback.
 */
#include "ui/terminal_run.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace ui {
namespace {

// Lets the terminal settle on the normal screen before its modes change back.
constexpr std::chrono::milliseconds kHandBackPause{10};

// The ending waits for the hand-back, pauses, and the entry then waits for its error line; what is left
// of the limit is room for the rest: waking the loop, stopping the tasks, leaving the process.
constexpr std::chrono::milliseconds kEndingRoom{40};
static_assert(kHandBackPatience + kHandBackPause + kReportPatience + kEndingRoom <= kEndingLimit,
              "an ending on a terminal that stops reading must stay within its limit");

}  // namespace

void EventFilter::Key(ui::Key key) { target_.Key(std::move(key)); }

void EventFilter::Resize(TerminalSize size) {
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

void EventFilter::Suspend() { painter_.Suspend(std::chrono::steady_clock::now() + kHandBackPatience); }

void EventFilter::Resume() {
  // The painter goes first, so the loop, once woken, finds the new paint time in NextDeadline;
  // asleep on an earlier answer, it could miss it.
  painter_.Resume();
  wakeLoop_();
}

// Interrupt and Quit share this flag, so an interrupt followed by a terminate signal forwards the
// interrupt alone.
bool EventFilter::FirstSignal() {
  std::lock_guard lock(mutex_);
  return !std::exchange(signalled_, true);
}

TerminalRun::TerminalRun(bool altScreen, EventSink& sink, std::function<void()> wakeLoop, std::stop_source stop,
                         const TerminalFactory& open)
    : stop_(std::move(stop)),
      filter_(sink, painter_, std::move(wakeLoop)),
      terminal_(open(filter_)),
      painter_(*terminal_),
      timers_(stop_.get_token(), sink),
      commands_(stop_.get_token(), sink) {
  terminal_->PrepareCrashHandBack(HandBackSequence(altScreen));
  painter_.TakeOver(altScreen);
  painter_.Start();
}

TerminalRun::~TerminalRun() {
  if (!finished_) Finish(Failure{});
}

std::optional<std::chrono::steady_clock::time_point> TerminalRun::NextDeadline() const {
  const auto timer = timers_.Next();
  const auto paint = painter_.DueAt();
  if (!timer || !paint) return timer ? timer : paint;
  return std::min(*timer, *paint);
}

void TerminalRun::RunDue() {
  // One reading serves both calls, so timers and paint are judged against the same instant however
  // long the timer jobs take.
  const auto now = std::chrono::steady_clock::now();
  timers_.RunDue(now);
  painter_.PaintDue(now);
}

void TerminalRun::Launch(std::optional<std::chrono::steady_clock::time_point> due, Job job) {
  if (due) {
    timers_.Schedule(*due, std::move(job));
  } else {
    commands_.Start(std::move(job));
  }
}

std::optional<std::string> TerminalRun::Finish(std::optional<Failure> failure) {
  if (std::exchange(finished_, true)) return std::nullopt;
  const bool clean = !failure;
  // Requested before Join, which waits without a limit: a job that runs until its token is stopped
  // would otherwise hold up the ending for good.
  stop_.request_stop();
  timers_.Clear();
  commands_.Join();
  terminal_->StopInput();
  const auto deadline = std::chrono::steady_clock::now() + kHandBackPatience;
  painter_.Stop(clean, deadline);
  painter_.HandBack(deadline);
  std::this_thread::sleep_for(kHandBackPause);
  terminal_->Restore();
  if (clean) return std::nullopt;
  // Comes after Restore, so the report is written to the terminal as the user gets it back, not to
  // a screen about to be left.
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
