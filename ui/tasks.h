#pragma once
// Where commands run. Timer commands wait in a deadline list that the loop's own thread serves, so a tick
// costs no thread and no hand-off; other commands get a thread each, since their work may block. Both stop
// through the run's shared cancellation and report an escaping exception as a panic.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "ui/backend.h"
#include "ui/loop_thread.h"

namespace ui {

/// Work of one command: runs once, and returns promptly once `stop` is requested.
using Job = std::function<void(std::stop_token stop)>;
/// Work of one timer: runs once, on the loop's thread, given the time it fires at (on the loop's clock).
using TimerJob = std::function<void(std::chrono::steady_clock::time_point firing)>;

/// Timer jobs waiting for their deadlines. The loop's own thread serves them between messages: it sleeps
/// on its queue until the earliest deadline and runs what is due, so a timer costs no thread of its own
/// and no hand-off from one thread to another. Only the thread that made it may call it (LoopThread).
class Timers {
 public:
  using Clock = std::chrono::steady_clock;

  /// Nothing runs once `stop` is requested; panics go to `sink`.
  Timers(std::stop_token stop, EventSink& sink) : stop_(std::move(stop)), sink_(sink) {}

  /// Runs `job` once `due` has passed; jobs due at the same time run in the order scheduled.
  void Schedule(Clock::time_point due, TimerJob job);
  /// The earliest deadline of a waiting job.
  std::optional<Clock::time_point> Next() const;
  /// Runs, in deadline order, every job due at `now`, each given `now` as its firing time; jobs scheduled
  /// meanwhile wait for a later call.
  void RunDue(Clock::time_point now);
  /// Abandons every waiting job.
  void Clear() {
    thread_.Check("the timers");
    entries_.clear();
  }

 private:
  // Ordered by deadline, then by the order of scheduling.
  using Key = std::pair<Clock::time_point, std::uint64_t>;
  struct Entry {
    Key key;
    TimerJob job;
  };

  std::stop_token stop_;
  EventSink& sink_;
  LoopThread thread_;
  std::vector<Entry> entries_;  ///< in Key order; a few at most, and its buffer is kept from tick to tick
  std::uint64_t scheduled_ = 0;
};

/// Runs each job on a thread of its own; finished threads are joined as new jobs start. Only the thread
/// that made it may start and join jobs (LoopThread).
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
  LoopThread thread_;
  std::list<Task> tasks_;
};

}  // namespace ui
