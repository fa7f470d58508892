#pragma once
// A wake-up for one sleeping thread, at a time that other threads set. Setting or moving the time does not
// wake the sleeper; only the time coming does. A thread that sleeps until its next deadline (the painter's
// grid point, the next timer) so costs one wake-up per deadline, not one more for each change of plan.

#include <chrono>
#include <memory>

namespace ui {

class Alarm {
 public:
  using Clock = std::chrono::steady_clock;

  /// Unset. Throws std::system_error when the system has no timer to give.
  Alarm();
  ~Alarm();
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  /// Sets the alarm to go off at `when`, replacing the time set before; a time already past goes off at
  /// once. Any thread; does nothing once released.
  void SetAt(Clock::time_point when);
  /// Makes the alarm go off now and at every later Wait, for ending the sleeper. Any thread.
  void Release();
  /// Sleeps until the alarm goes off; it is then unset until the next SetAt. One thread at a time.
  void Wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Releases an alarm when a stop is requested: the callback of a std::stop_callback<ReleaseOnStop>.
/// Own it where the stop is requested, not on the sleeping thread (the stop-callback rule in ui/backend.h).
struct ReleaseOnStop {
  Alarm* alarm;
  void operator()() const { alarm->Release(); }
};

}  // namespace ui
