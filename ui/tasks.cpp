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
    : stop_(std::move(stop)), sink_(sink), releaseOnStop_(stop_, ReleaseOnStop{&alarm_}), thread_([this] { Serve(); }) {}

TimerQueue::~TimerQueue() { Join(); }

void TimerQueue::Schedule(Clock::time_point due, Job job) {
  std::lock_guard lock(mutex_);
  const bool soonest = entries_.empty() || due < entries_.begin()->first.first;
  entries_.emplace(Key{due, scheduled_++}, std::move(job));
  if (soonest) alarm_.SetAt(due);
}

void TimerQueue::Join() {
  if (thread_.joinable()) thread_.join();
}

void TimerQueue::Serve() {
  std::unique_lock lock(mutex_);
  while (!stop_.stop_requested()) {
    if (entries_.empty() || Clock::now() < entries_.begin()->first.first) {
      // Schedule sets the alarm when it adds a new first entry; here it is set for one that became first
      // when the entry before it ran.
      if (!entries_.empty()) alarm_.SetAt(entries_.begin()->first.first);
      lock.unlock();
      alarm_.Wait();
      lock.lock();
      continue;
    }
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
