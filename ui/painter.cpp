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
    : output_(output), stop_(std::move(stop)), interval_(interval) {}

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
  started_ = Clock::now();
  thread_ = std::thread([this] { Serve(); });
}

void Painter::Show(std::string text) {
  if (text.empty()) text.push_back(' ');
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(text);
    wake = idle_;
  }
  // While the thread waits for its grid point, a new text needs no wake-up: it is painted then anyway.
  if (wake) changed_.notify_one();
}

void Painter::Resize(TerminalSize size) {
  std::lock_guard lock(mutex_);
  size_ = size;
  memory_.Forget();
}

void Painter::Stop(bool lastPaint) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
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

void Painter::Serve() {
  // Taking the lock before notifying makes sure the wake-up cannot fall between a check and a wait.
  const std::stop_callback wakeOnStop(stop_, [this] {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  });
  const auto stopping = [this] { return stopping_ || stop_.stop_requested(); };
  std::unique_lock lock(mutex_);
  auto earliest = started_ + interval_;
  for (;;) {
    idle_ = true;
    changed_.wait(lock, [&] { return stopping() || pending_.has_value(); });
    idle_ = false;
    if (stopping()) return;
    const auto at = NextPaint(earliest, interval_, Clock::now());
    if (changed_.wait_until(lock, at, stopping)) return;
    PaintLocked();
    earliest = at + interval_;
  }
}

void Painter::PaintLocked() {
  if (!pending_) return;
  frame_.clear();
  if (AppendFrame(frame_, *pending_, size_, memory_)) output_.Write(frame_);
  pending_.reset();
}

}  // namespace ui
