#pragma once
// Where commands run. Timer commands wait in one deadline queue served by one long-lived thread, so a
// tick costs one wake-up and no thread start; other commands get a thread each, since their work may block.
// Both stop through the run's shared cancellation and report an escaping exception as a panic.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "ui/alarm.h"
#include "ui/backend.h"

namespace ui {

/// Work of one command: runs once, and returns promptly once `stop` is requested.
using Job = std::function<void(std::stop_token stop)>;

/// The panic that describes the exception being handled (call only inside a catch block).
Panic CurrentPanic();

/// Runs jobs at their deadlines, one at a time, on one thread; jobs still waiting at stop are abandoned.
class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;

  /// Starts the timer thread; it ends once `stop` is requested. Panics go to `sink`.
  TimerQueue(std::stop_token stop, EventSink& sink);
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  /// Runs `job` once `due` has passed; jobs due at the same time run in the order scheduled.
  void Schedule(Clock::time_point due, Job job);
  /// Waits for the timer thread, which ends once the shared stop has been requested.
  void Join();

 private:
  // Ordered by deadline, then by the order of scheduling.
  using Key = std::pair<Clock::time_point, std::uint64_t>;

  void Serve();

  std::stop_token stop_;
  EventSink& sink_;
  std::mutex mutex_;
  Alarm alarm_;  ///< set to the earliest deadline; the timer thread sleeps on it
  std::stop_callback<ReleaseOnStop> releaseOnStop_;
  std::map<Key, Job> entries_;
  std::uint64_t scheduled_ = 0;
  std::thread thread_;
};

/// Runs each job on a thread of its own; finished threads are joined as new jobs start.
class CommandRunner {
 public:
  /// Jobs get `stop` as their cancellation. Panics go to `sink`.
  CommandRunner(std::stop_token stop, EventSink& sink);
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  /// Starts `job` now.
  void Start(Job job);
  /// Waits for every job; they end once the shared stop has been requested.
  void Join();

 private:
  struct Task {
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };

  std::stop_token stop_;
  EventSink& sink_;
  std::list<Task> tasks_;
};

}  // namespace ui
