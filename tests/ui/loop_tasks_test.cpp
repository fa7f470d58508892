// The timers and the command runner: deadline and completion order, cancellation, panics.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <functional>
#include <vector>

#include "tests/support/loop_backend.h"
#include "ui/runner/inbox.h"
#include "ui/runner/painter.h"
#include "ui/runner/tasks.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using testsupport::Journal;

// Generous: only a broken queue waits this long.
constexpr auto kPatience = 10s;

TEST(Timers, RunDueJobsInDeadlineOrder) {
  struct Job {
    std::string name;
    std::chrono::milliseconds delay;
  };
  struct Case {
    std::string_view name;
    std::vector<Job> jobs;  // in the order scheduled
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"scheduled latest first", {{"c", 60ms}, {"b", 30ms}, {"a", 0ms}}, {"a", "b", "c"}},
      {"scheduled in order", {{"a", 0ms}, {"b", 20ms}, {"c", 40ms}}, {"a", "b", "c"}},
      {"the same deadline keeps the order of scheduling", {{"1", 5ms}, {"2", 5ms}, {"3", 5ms}, {"4", 5ms}},
       {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    std::stop_source stop;
    Timers timers(stop.get_token(), journal);
    const auto now = Timers::Clock::now();
    for (const Job& job : c.jobs) {
      timers.Schedule(now + job.delay, [&journal, name = job.name](auto) { journal.Record(name); });
    }
    timers.RunDue(now + 1h);
    EXPECT_EQ(journal.Entries(), c.expected);
    EXPECT_EQ(timers.Next(), std::nullopt);
  }
}

// The loop sleeps until Next(); nothing runs before its deadline, and what is not due yet stays.
TEST(Timers, OnlyDueJobsRunAndNextIsTheEarliestDeadline) {
  Journal journal;
  std::stop_source stop;
  Timers timers(stop.get_token(), journal);
  const auto now = Timers::Clock::now();
  timers.Schedule(now + 50ms, [&](auto) { journal.Record("late"); });
  timers.Schedule(now + 10ms, [&](auto) { journal.Record("early"); });
  EXPECT_EQ(timers.Next(), now + 10ms);
  timers.RunDue(now + 10ms - 1ns);
  EXPECT_EQ(journal.Entries(), std::vector<std::string>{});
  timers.RunDue(now + 10ms);
  EXPECT_EQ(journal.Entries(), std::vector<std::string>{"early"});
  EXPECT_EQ(timers.Next(), now + 50ms);
}

TEST(Timers, StopAndClearAbandonWaitingJobs) {
  Journal journal;
  std::stop_source stop;
  Timers timers(stop.get_token(), journal);
  const auto now = Timers::Clock::now();
  timers.Schedule(now, [&](auto) { journal.Record("due"); });
  timers.RunDue(now);
  timers.Schedule(now, [&](auto) { journal.Record("after the stop"); });
  stop.request_stop();
  timers.RunDue(now + 1h);
  timers.Clear();
  EXPECT_EQ(timers.Next(), std::nullopt);
  EXPECT_EQ(journal.Entries(), std::vector<std::string>{"due"});
}

// A job that throws ends the run as a panic, whatever it threw, and the queue serves on.
TEST(Tasks, EscapingExceptionIsReportedAsPanic) {
  struct Case {
    std::string_view name;
    std::function<void()> fail;
    std::string description;
  };
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("feed broke"); }, "feed broke"},
      {"other thrown value", [] { throw 42; }, "unknown exception (not derived from std::exception)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool timed : {true, false}) {
      SCOPED_TRACE(timed ? "timers" : "command runner");
      Journal journal;
      std::stop_source stop;
      Timers timers(stop.get_token(), journal);
      CommandRunner commands(stop.get_token(), journal);
      if (timed) {
        const auto now = Timers::Clock::now();
        timers.Schedule(now, [&](auto) { c.fail(); });
        timers.Schedule(now + 5ms, [&](auto) { journal.Record("after"); });
        timers.RunDue(now + 5ms);
      } else {
        commands.Start([&](std::stop_token) { c.fail(); });
        ASSERT_EQ(journal.WaitFor(1).size(), 1u);
        commands.Start([&](std::stop_token) { journal.Record("after"); });
      }
      EXPECT_EQ(journal.WaitFor(2), (std::vector<std::string>{"fail program experienced a panic", "after"}));
      const auto failures = journal.Failures();
      ASSERT_EQ(failures.size(), 1u);
      ASSERT_TRUE(failures[0].panic.has_value());
      EXPECT_EQ(failures[0].panic->description, c.description);
      EXPECT_FALSE(failures[0].panic->trace.frames.empty());
      stop.request_stop();
    }
  }
}

TEST(CommandRunner, RunsJobsConcurrentlyInCompletionOrder) {
  Journal journal;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::stop_source stop;
  CommandRunner commands(stop.get_token(), journal);
  // The first job can finish only after the second has run: run one after the other, they would hang.
  commands.Start([&](std::stop_token) {
    std::unique_lock lock(mutex);
    released.wait_for(lock, kPatience, [&] { return release; });
    journal.Record("waited");
  });
  commands.Start([&](std::stop_token) {
    journal.Record("released");
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    released.notify_all();
  });
  EXPECT_EQ(journal.WaitFor(2), (std::vector<std::string>{"released", "waited"}));
  stop.request_stop();
}

TEST(CommandRunner, StopEndsJobsThatWaitForIt) {
  Journal journal;
  std::stop_source stop;
  CommandRunner commands(stop.get_token(), journal);
  for (int i = 0; i < 3; ++i) {
    commands.Start([&](std::stop_token token) {
      std::mutex mutex;
      std::condition_variable_any never;
      std::unique_lock lock(mutex);
      never.wait(lock, token, [] { return false; });
      journal.Record("stopped");
    });
  }
  stop.request_stop();
  commands.Join();
  EXPECT_EQ(journal.Entries(), std::vector<std::string>(3, "stopped"));
}

// A job started after another has ended runs on that job's thread: a run that starts a job after each
// message (a request per key press, say) makes no thread per job.
TEST(CommandRunner, AJobAfterAnEndedOneRunsOnItsThread) {
  Journal journal;
  std::stop_source stop;
  CommandRunner commands(stop.get_token(), journal);
  // Each thread counts the jobs it has run; on a thread made for each job the count is always 1.
  static thread_local int jobsOnThisThread = 0;
  bool reused = false;
  for (std::size_t i = 1; i <= 100 && !reused; ++i) {
    commands.Start([&](std::stop_token) { journal.Record(std::to_string(++jobsOnThisThread)); });
    const std::vector<std::string> entries = journal.WaitFor(i);
    ASSERT_EQ(entries.size(), i);
    reused = entries.back() != "1";
    // The job's worker waits for the next job a moment after its record; a job started sooner gets another.
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(reused) << "every job ran on a new thread";
  stop.request_stop();
}

// The parts of the loop that belong to its thread fail loudly, in every build, when another thread calls
// them, instead of racing with the loop's thread now and then.
TEST(LoopThread, PartsOfTheLoopRefuseCallsFromAnotherThread) {
  Journal journal;
  std::stop_source stop;
  testsupport::FakeOutput output;
  Painter painter(output, 1h);
  Timers timers(stop.get_token(), journal);
  CommandRunner commands(stop.get_token(), journal);
  detail::Inbox<std::string> inbox(stop.get_token());
  struct Case {
    std::string_view name;
    std::function<void()> call;
    std::string error;
  };
  const Case cases[] = {
      {"painter", [&] { painter.Show("text", Timers::Clock::now()); }, "the painter called off the loop's thread"},
      {"timers", [&] { timers.Schedule(Timers::Clock::now(), [](auto) {}); }, "the timers called off the loop's thread"},
      {"command runner", [&] { commands.Start([](std::stop_token) {}); },
       "the command runner called off the loop's thread"},
      {"queue", [&] { inbox.TryTake(); }, "taking from the loop's queue called off the loop's thread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error = "(none)";
    std::thread([&] {
      try {
        c.call();
      } catch (const std::logic_error& e) {
        error = e.what();
      }
    }).join();
    EXPECT_EQ(error, c.error);
    EXPECT_NO_THROW(c.call()) << "on the thread that made it";
  }
  stop.request_stop();
}

}  // namespace
}  // namespace ui
