#include "ui/painter.h"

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

std::chrono::steady_clock::time_point NextPaint(std::chrono::steady_clock::time_point earliest,
                                                std::chrono::nanoseconds interval,
                                                std::chrono::steady_clock::time_point now) {
  if (now <= earliest) return earliest;
  const auto missed = (now - earliest + interval - std::chrono::nanoseconds(1)) / interval;
  return earliest + missed * interval;
}

Painter::Painter(Output& output, std::stop_token stop, std::chrono::nanoseconds interval)
    : output_(output), stop_(std::move(stop)), interval_(interval), releaseOnStop_(stop_, ReleaseOnStop{&alarm_}) {}

Painter::~Painter() {
  Stop(false);
  HandBack();
}

void Painter::TakeOver(bool altScreen) {
  std::lock_guard lock(mutex_);
  output_.Write(TakeoverSequence(altScreen));
  if (altScreen) memory_.EnterAltScreen();
  takenOverAltScreen_ = altScreen;
}

void Painter::Start() {
  std::lock_guard lock(mutex_);
  earliest_ = Clock::now() + interval_;
  running_ = true;
  thread_ = std::thread([this] { Serve(); });
  if (pending_) ScheduleLocked();
}

void Painter::Show(std::string text) {
  std::lock_guard lock(mutex_);
  pending_ = std::move(text);
  // A paint already set for a grid point takes whatever text is pending then.
  if (running_ && !paintAt_) ScheduleLocked();
}

void Painter::Resize(TerminalSize size) {
  std::lock_guard lock(mutex_);
  size_ = size;
  memory_.Forget();
}

void Painter::Stop(bool lastPaint) {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  alarm_.Release();
  if (thread_.joinable()) thread_.join();
  if (lastPaint) {
    std::lock_guard lock(mutex_);
    PaintLocked();
  }
}

void Painter::HandBack() {
  std::lock_guard lock(mutex_);
  if (!takenOverAltScreen_) return;
  output_.Write(HandBackSequence(*takenOverAltScreen_));
  memory_.Forget();
  takenOverAltScreen_.reset();
}

void Painter::ScheduleLocked() {
  paintAt_ = NextPaint(earliest_, interval_, Clock::now());
  alarm_.SetAt(*paintAt_);
}

void Painter::Serve() {
  for (;;) {
    alarm_.Wait();
    std::lock_guard lock(mutex_);
    if (!running_ || stop_.stop_requested()) return;
    // Only a release wakes the thread without a paint set, and it was handled above.
    if (!paintAt_) continue;
    earliest_ = *paintAt_ + interval_;
    paintAt_.reset();
    PaintLocked();
  }
}

void Painter::PaintLocked() {
  if (!pending_) return;
  frame_.clear();
  if (AppendFrame(frame_, *pending_, size_, memory_)) output_.Write(frame_);
  pending_.reset();
}

}  // namespace ui
