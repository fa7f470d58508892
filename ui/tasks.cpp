#include "ui/tasks.h"

#include <exception>
#include <string>
#include <utility>

namespace ui {
namespace {

// Exceptions that do not derive from std::exception carry no text of their own.
constexpr const char* kUnknownException = "unknown exception (not derived from std::exception)";

void RunReportingPanic(const Job& job, std::stop_token stop, EventSink& sink) {
  try {
    job(std::move(stop));
  } catch (...) {
    sink.Fail(Failure{std::string(kPanicked), CurrentPanic()});
  }
}

}  // namespace

Panic CurrentPanic() {
  Panic panic{kUnknownException, CaptureStackTrace()};
  try {
    throw;
  } catch (const std::exception& e) {
    panic.description = e.what();
  } catch (...) {
  }
  return panic;
}

TimerQueue::TimerQueue(std::stop_token stop, EventSink& sink)
    : stop_(std::move(stop)), sink_(sink), thread_([this] { Serve(); }) {}

TimerQueue::~TimerQueue() { Join(); }

void TimerQueue::Schedule(Clock::time_point due, Job job) {
  {
    std::lock_guard lock(mutex_);
    entries_.emplace(Key{due, scheduled_++}, std::move(job));
  }
  changed_.notify_one();
}

void TimerQueue::Join() {
  if (thread_.joinable()) thread_.join();
}

void TimerQueue::Serve() {
  // Taking the lock before notifying makes sure the wake-up cannot fall between a check and a wait.
  const std::stop_callback wakeOnStop(stop_, [this] {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  while (!stop_.stop_requested()) {
    if (entries_.empty()) {
      changed_.wait(lock, [this] { return stop_.stop_requested() || !entries_.empty(); });
      continue;
    }
    const auto due = entries_.begin()->first.first;
    // Wakes early when an earlier entry arrives or the run stops; either way the loop looks again.
    const bool changed = changed_.wait_until(
        lock, due, [this, due] { return stop_.stop_requested() || entries_.begin()->first.first < due; });
    if (changed || Clock::now() < due) continue;
    Job job = std::move(entries_.extract(entries_.begin()).mapped());
    lock.unlock();
    RunReportingPanic(job, stop_, sink_);
    lock.lock();
  }
}

CommandRunner::CommandRunner(std::stop_token stop, EventSink& sink) : stop_(std::move(stop)), sink_(sink) {}

CommandRunner::~CommandRunner() { Join(); }

void CommandRunner::Start(Job job) {
  std::erase_if(tasks_, [](Task& task) {
    if (!task.done->load(std::memory_order_acquire)) return false;
    task.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, done, job = std::move(job)] {
    RunReportingPanic(job, stop_, sink_);
    done->store(true, std::memory_order_release);
  });
  tasks_.push_back(Task{std::move(done), std::move(thread)});
}

void CommandRunner::Join() {
  for (Task& task : tasks_) {
    if (task.thread.joinable()) task.thread.join();
  }
  tasks_.clear();
}

}  // namespace ui
