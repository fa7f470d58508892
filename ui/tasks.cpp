/*
 * Keeps timer jobs in a sorted list that the calling thread serves, and gives each other job its
 * own thread. Timers pairs a deadline with a running number to order its entries. CommandRunner
 * keeps a done flag beside each thread, which lets Start join the finished ones without waiting
 * for the rest.
 */
#include "ui/tasks.h"

#include <algorithm>
#include <utility>

namespace ui {

void Timers::Schedule(Clock::time_point due, TimerJob job) {
  thread_.Check("the timers");
  // The number breaks ties: a job due at 5 with number 3 goes behind one due at 5 with number 1.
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
    // Moved out and erased before it runs, since the job may schedule another and so shift or
    // reallocate the entries.
    const TimerJob job = std::move(entries_.front().job);
    entries_.erase(entries_.begin());
    RunReportingPanic(sink_, [&] { job(now); });
  }
}

CommandRunner::CommandRunner(std::stop_token stop, EventSink& sink) : stop_(std::move(stop)), sink_(sink) {}

CommandRunner::~CommandRunner() { Join(); }

void CommandRunner::Start(Job job) {
  thread_.Check("the command runner");
  std::erase_if(tasks_, [](Task& task) {
    if (!task.done->load(std::memory_order_acquire)) return false;
    task.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Setting the flag is the last thing the thread does, so a later Start that sees it joins almost
  // at once. The thread uses this runner's members, which is why the destructor has to join it.
  std::thread thread([this, done, job = std::move(job)] {
    RunReportingPanic(sink_, [&] { job(stop_); });
    done->store(true, std::memory_order_release);
  });
  tasks_.push_back(Task{std::move(done), std::move(thread)});
}

void CommandRunner::Join() {
  thread_.Check("the command runner");
  for (Task& task : tasks_) {
    if (task.thread.joinable()) task.thread.join();
  }
  tasks_.clear();
}

}  // namespace ui
