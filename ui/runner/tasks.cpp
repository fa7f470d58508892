#include "ui/runner/tasks.h"

#include <algorithm>
#include <utility>

namespace ui {

void Timers::Schedule(Clock::time_point due, TimerJob job) {
  thread_.Check("the timers");
  const Key key{due, scheduled_++};
  const auto later = std::upper_bound(entries_.begin(), entries_.end(), key,
                                      [](const Key& k, const Entry& entry) { return k < entry.key; });
  entries_.insert(later, Entry{key, std::move(job)});
}

std::optional<Timers::Clock::time_point> Timers::Next() const {
  thread_.Check("the timers");
  if (entries_.empty()) return std::nullopt;
  return entries_.front().key.first;
}

void Timers::RunDue(Clock::time_point now) {
  thread_.Check("the timers");
  // Jobs scheduled by the jobs below come after every one already waiting, so the loop ends.
  const std::uint64_t waiting = scheduled_;
  while (!entries_.empty() && entries_.front().key.first <= now && entries_.front().key.second < waiting &&
         !stop_.stop_requested()) {
    const TimerJob job = std::move(entries_.front().job);
    entries_.erase(entries_.begin());
    RunReportingPanic(sink_, [&] { job(now); });
  }
}

CommandRunner::CommandRunner(std::stop_token stop, EventSink& sink) : stop_(std::move(stop)), sink_(sink) {}

CommandRunner::~CommandRunner() { Join(); }

void CommandRunner::Start(Job job) {
  thread_.Check("the command runner");
  std::unique_lock lock(mutex_);
  const bool waitingWorker = idle_ > jobs_.size();
  // A new worker waits for the lock, so it finds the job queued; if it cannot be made, nothing is queued.
  if (!waitingWorker) workers_.emplace_back([this] { Serve(); });
  jobs_.push_back(std::move(job));
  lock.unlock();
  if (waitingWorker) ready_.notify_one();
}

void CommandRunner::Join() {
  thread_.Check("the command runner");
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard lock(mutex_);
  closing_ = false;
}

void CommandRunner::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return !jobs_.empty() || closing_; });
    --idle_;
    if (jobs_.empty()) return;
    {
      const Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      RunReportingPanic(sink_, [&] { job(stop_); });
    }  // what the job holds goes before the lock is taken again
    lock.lock();
  }
}

}  // namespace ui
