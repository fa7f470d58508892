#pragma once
// Where commands run. Timer commands wait in a deadline list that the loop's own thread serves, so a tick
// costs no thread and no hand-off; other commands run on worker threads, one job each at a time, since their
// work may block. Both stop through the run's shared cancellation and report an escaping exception as a panic.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "ui/platform/backend.h"
#include "ui/runner/loop_thread.h"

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

/// Runs each job at once on a worker thread of its own while it runs, so jobs never wait for each other. A
/// worker whose job has ended waits for the next one, so a run that starts a job after each message (a
/// request per key press, say) makes no thread per job. Only the thread that made it may start and join jobs
/// (LoopThread).
class CommandRunner {
 public:
  /// Jobs get `stop` as their cancellation. Panics go to `sink`.
  CommandRunner(std::stop_token stop, EventSink& sink);
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  /// Starts `job` now: on a waiting worker, or on a new one when every worker has a job.
  void Start(Job job);
  /// Waits for every job, then ends the workers; they end once the shared stop has been requested. Jobs
  /// started afterwards get new workers.
  void Join();

 private:
  // A worker's life: takes jobs until the runner closes and none is left.
  void Serve();

  std::stop_token stop_;
  EventSink& sink_;
  LoopThread thread_;
  std::vector<std::thread> workers_;  ///< the loop's thread only

  // Shared with the workers, under mutex_. A worker waits for `ready_` alone, never for the run's stop:
  // waking it through a std::stop_callback would break the rule in ui/platform/backend.h.
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;      ///< started, not yet taken by a worker
  std::size_t idle_ = 0;      ///< workers without a job: each takes one of jobs_ or waits for one
  bool closing_ = false;      ///< Join: workers end once jobs_ is empty
};

}  // namespace ui
