// The alarm where no kernel timer can be armed from another thread: a condition variable, so setting the
// time wakes the sleeper once to look at it again.

#include <condition_variable>
#include <mutex>
#include <optional>

#include "ui/alarm.h"

namespace ui {

struct Alarm::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Clock::time_point> due;
  bool released = false;
};

Alarm::Alarm() : state_(std::make_unique<State>()) {}

Alarm::~Alarm() = default;

void Alarm::SetAt(Clock::time_point when) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->released) return;
    state_->due = when;
  }
  state_->changed.notify_one();
}

void Alarm::Release() {
  {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
  }
  state_->changed.notify_one();
}

void Alarm::Wait() {
  std::unique_lock lock(state_->mutex);
  for (;;) {
    if (state_->released) return;
    if (state_->due && Clock::now() >= *state_->due) {
      state_->due.reset();
      return;
    }
    if (state_->due) {
      state_->changed.wait_until(lock, *state_->due);
    } else {
      state_->changed.wait(lock);
    }
  }
}

}  // namespace ui
