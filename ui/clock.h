#pragma once
// The loop's clock: when its timers and paints are due, how long its ending pauses, and what the wall
// clock reads when a timer fires. A run reads time only through it, so a test can step a run with a
// clock of its own (tests/support/loop_backend.h) while a real run uses the steady clock.

#include <chrono>
#include <thread>

namespace ui {

class LoopClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  /// The time now.
  virtual time_point Now() const = 0;
  /// What the wall clock reads at `at`, a time on this clock.
  virtual std::chrono::system_clock::time_point WallTime(time_point at) const = 0;
  /// Lets `pause` pass.
  virtual void Pause(std::chrono::nanoseconds pause) const = 0;

 protected:
  ~LoopClock() = default;
};

/// The clock of a real run: std::chrono::steady_clock, and the system clock for wall times.
class SteadyClock final : public LoopClock {
 public:
  time_point Now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point WallTime(time_point at) const override {
    return std::chrono::system_clock::now() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(at - std::chrono::steady_clock::now());
  }
  void Pause(std::chrono::nanoseconds pause) const override { std::this_thread::sleep_for(pause); }

  /// The one steady clock every real run shares; it keeps no state.
  static const SteadyClock& Instance() {
    static const SteadyClock clock;
    return clock;
  }
};

}  // namespace ui
