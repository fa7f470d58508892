// The alarm on Linux: a timerfd on the monotonic clock, which steady_clock reads. The sleeper blocks in
// read(); arming it from another thread only changes the kernel's timer.

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "ui/alarm.h"

namespace ui {
namespace {

// An all-zero expiry would disarm the timer, so the earliest time it is ever set to is 1 ns.
itimerspec AbsoluteExpiry(Alarm::Clock::time_point when) {
  using namespace std::chrono;
  const auto since_epoch = std::max(duration_cast<nanoseconds>(when.time_since_epoch()), nanoseconds(1));
  const auto whole = duration_cast<seconds>(since_epoch);
  itimerspec expiry{};
  expiry.it_value.tv_sec = static_cast<time_t>(whole.count());
  expiry.it_value.tv_nsec = static_cast<long>((since_epoch - whole).count());
  return expiry;
}

}  // namespace

struct Alarm::State {
  int fd = -1;
  std::mutex mutex;  // keeps a SetAt from undoing a Release
  std::atomic<bool> released = false;

  void Arm(Clock::time_point when) const {
    const itimerspec expiry = AbsoluteExpiry(when);
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &expiry, nullptr);
  }
};

Alarm::Alarm() : state_(std::make_unique<State>()) {
  state_->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (state_->fd < 0) throw std::system_error(errno, std::system_category(), "timerfd_create");
}

Alarm::~Alarm() { ::close(state_->fd); }

void Alarm::SetAt(Clock::time_point when) {
  std::lock_guard lock(state_->mutex);
  if (!state_->released.load(std::memory_order_relaxed)) state_->Arm(when);
}

void Alarm::Release() {
  std::lock_guard lock(state_->mutex);
  state_->released.store(true, std::memory_order_release);
  state_->Arm(Clock::time_point{});
}

void Alarm::Wait() {
  if (state_->released.load(std::memory_order_acquire)) return;
  std::uint64_t expirations = 0;
  while (::read(state_->fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
  }
}

}  // namespace ui
