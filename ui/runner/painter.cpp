#include "ui/runner/painter.h"

#include <algorithm>
#include <utility>

namespace ui {

std::string TakeoverSequence(bool altScreen) {
  std::string bytes = "\x1b[?25l";
  // The cursor is hidden again once inside the alternate screen, which keeps a visibility of its own
  // on some terminals.
  if (altScreen) bytes += "\x1b[?1049h\x1b[2J\x1b[H\x1b[?25l";
  bytes += "\x1b[?2004h";
  return bytes;
}

std::string HandBackSequence(bool altScreen) {
  // Mouse reporting is switched off although it is never switched on, in case a crashed program left it.
  std::string bytes = "\x1b[2K\r\x1b[?2004l\x1b[?25h\x1b[?1002l\x1b[?1003l\x1b[?1006l";
  if (altScreen) bytes += "\x1b[?1049l\x1b[?25h";
  return bytes;
}

Painter::Painter(Output& output, std::chrono::nanoseconds interval, const LoopClock& clock)
    : output_(output), interval_(interval), clock_(clock), retry_(interval) {}

Painter::~Painter() {
  Stop(false, clock_.Now());
  HandBack(clock_.Now() + kHandBackPatience);
}

void Painter::TakeOver(bool altScreen) {
  thread_.Check("the painter");
  Send(TakeoverSequence(altScreen));
  if (altScreen) memory_.EnterAltScreen();
  takenOverAltScreen_ = altScreen;
  altScreen_ = altScreen;
}

void Painter::Start(Clock::time_point now) {
  thread_.Check("the painter");
  nextSlot_ = now + interval_;
  running_ = true;
  if (pending_ || !unsent_.empty()) SchedulePaint(now);
}

void Painter::Show(std::string text, Clock::time_point now) {
  thread_.Check("the painter");
  pending_ = std::move(text);
  // A paint already set takes whatever text is pending then; so does an offer of what the terminal has not
  // taken, which keeps its back-off.
  if (!running_ || paintAt_) return;
  if (now >= nextSlot_) {
    Serve(now);
  } else {
    SchedulePaint(now);
  }
}

void Painter::Resize(TerminalSize size) {
  thread_.Check("the painter");
  size_ = size;
  memory_.Forget();
}

std::optional<Painter::Clock::time_point> Painter::DueAt() const {
  thread_.Check("the painter");
  return paintAt_;
}

void Painter::PaintDue(Clock::time_point now) {
  thread_.Check("the painter");
  if (!running_ || !paintAt_ || now < *paintAt_) return;
  Serve(now);
}

void Painter::Serve(Clock::time_point now) {
  paintAt_.reset();
  const std::size_t unsent = unsent_.size();
  OfferUnsent();
  const bool painted = unsent_.empty() && Paint();
  // A paint that wrote nothing (its text unchanged) leaves the slot free.
  if (unsent > 0 || painted) nextSlot_ = now + interval_;
  // The text stays pending while the terminal has not taken the last paint. One that takes nothing at all
  // has stopped reading, and the offers thin out while it stays so.
  retry_ = unsent == 0 || unsent_.size() < unsent ? interval_ : std::min<std::chrono::nanoseconds>(retry_ * 2, kLongestRetry);
  if (!unsent_.empty()) paintAt_ = now + retry_;
}

void Painter::Stop(bool lastPaint, Clock::time_point deadline) {
  thread_.Check("the painter");
  running_ = false;
  paintAt_.reset();
  if (lastPaint) {
    Drain(deadline);
    if (unsent_.empty()) Paint();
  }
}

void Painter::HandBack(Clock::time_point deadline) {
  thread_.Check("the painter");
  WriteHandBack(deadline);
}

void Painter::Suspend(Clock::time_point deadline) {
  thread_.Check("the painter");
  suspended_ = true;
  WriteHandBack(deadline);
}

void Painter::WriteHandBack(Clock::time_point deadline) {
  if (!takenOverAltScreen_) return;
  Send(HandBackSequence(*takenOverAltScreen_));
  Drain(deadline);
  memory_.Forget();
  takenOverAltScreen_.reset();
}

void Painter::Resume(Clock::time_point now) {
  thread_.Check("the painter");
  suspended_ = false;
  Send(TakeoverSequence(altScreen_));
  takenOverAltScreen_ = altScreen_;
  // Whatever the screen shows now, the next paint rewrites all of it.
  if (altScreen_) {
    memory_.EnterAltScreen();
  } else {
    memory_.Forget();
  }
  if (!pending_) pending_ = painted_;
  if (running_ && pending_ && !paintAt_) SchedulePaint(now);
}

void Painter::SchedulePaint(Clock::time_point notBefore) { paintAt_ = std::max(notBefore, nextSlot_); }

bool Painter::Paint() {
  if (!pending_ || suspended_) return false;
  frame_.clear();
  const bool changed = AppendFrame(frame_, *pending_, size_, memory_);
  if (changed) Send(frame_);
  painted_ = std::move(pending_);
  pending_.reset();
  return changed;
}

void Painter::Send(std::string_view bytes) {
  if (!unsent_.empty()) {
    unsent_.append(bytes);
    return;
  }
  const std::size_t taken = output_.WriteSome(bytes);
  if (taken < bytes.size()) unsent_.assign(bytes.substr(taken));
}

void Painter::OfferUnsent() {
  if (unsent_.empty()) return;
  unsent_.erase(0, output_.WriteSome(unsent_));
}

void Painter::Drain(Clock::time_point deadline) {
  OfferUnsent();
  while (!unsent_.empty()) {
    if (clock_.Now() >= deadline || !output_.AwaitRoom(deadline)) {
      // Giving up: the terminal has not read for the whole wait, and the program must end or stop.
      unsent_.clear();
      return;
    }
    OfferUnsent();
  }
}

}  // namespace ui
