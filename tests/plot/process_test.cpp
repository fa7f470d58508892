// The processes of the commands on POSIX systems, with the real /bin/sh: what a run writes, how it ends,
// and that ending it, or it ending, leaves none of what it started running.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "plot/commands/process.h"
#include "tests/support/processes.h"

namespace plot {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 5s;

// Waits for the end of the run `key`, at most kPatience.
std::optional<EndedRun> EndOf(Processes& processes, std::size_t key) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    for (EndedRun& run : processes.Wait(deadline, std::stop_token{}))
      if (run.key == key) return std::move(run);
  }
  return std::nullopt;
}

using testsupport::PidFile;

bool Running(pid_t pid) { return testsupport::ProcessRunning(pid); }
bool Gone(pid_t pid) { return testsupport::ProcessGone(pid); }

TEST(PosixProcesses, ARunsOutputItsStatusAndItsFirstLineOfStandardErrorAreCaptured) {
  struct Case {
    std::string_view name;
    std::string command;
    std::string output;
    std::string errorLine;
    RunEnd end;
  };
  const Case cases[] = {
      {"output, standard error and status", "echo 1 2; echo oops >&2; echo more >&2; exit 3", "1 2\n", "oops",
       RunEnd::Status(3)},
      {"standard input is the null device", "cat; echo read", "read\n", "", RunEnd::Status(0)},
      {"no terminal to write to", "echo x > /dev/tty || echo none", "none\n", "", RunEnd::Status(0)},
      {"signals at their defaults: a closed pipe ends it", "yes | head -c 4", "y\ny\n", "", RunEnd::Status(0)},
      {"killed by a signal", "kill -9 $$", "", "", RunEnd::Signal(SIGKILL)},
  };
  // As while the loop runs: the program ignores SIGPIPE, its commands must not.
  struct IgnoredSigpipe {
    IgnoredSigpipe() : previous(::signal(SIGPIPE, SIG_IGN)) {}
    ~IgnoredSigpipe() { ::signal(SIGPIPE, previous); }
    IgnoredSigpipe(const IgnoredSigpipe&) = delete;
    IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;
    void (*previous)(int);
  } const ignored;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Processes> processes = OpenProcesses();
    processes->Start(7, c.command);
    const std::optional<EndedRun> run = EndOf(*processes, 7);
    ASSERT_TRUE(run.has_value()) << "still running";
    EXPECT_EQ(run->capture.Kept(), c.output);
    // The line a shell writes about a missing terminal names it; only whether there is one matters here.
    if (c.name != "no terminal to write to") {
      EXPECT_EQ(run->capture.ErrorLine(), c.errorLine);
    }
    EXPECT_EQ(run->end, c.end);
  }
}

TEST(PosixProcesses, OutputPastTheCapIsReadThroughAndCounted) {
  const std::unique_ptr<Processes> processes = OpenProcesses();
  processes->Start(0, "head -c 300000 /dev/zero | tr '\\0' 7; echo done >&2");
  const std::optional<EndedRun> run = EndOf(*processes, 0);
  ASSERT_TRUE(run.has_value()) << "a command that writes more than the cap is not held up";
  EXPECT_EQ(run->capture.Kept(), std::string(kOutputCap, '7'));
  EXPECT_EQ(run->capture.Cut(), 300000 - kOutputCap);
  EXPECT_EQ(run->capture.ErrorLine(), "done");
  EXPECT_EQ(run->end, RunEnd::Status(0));
}

TEST(PosixProcesses, EndingARunEndsEverythingItStartedAndReapsIt) {
  PidFile pids;
  const std::unique_ptr<Processes> processes = OpenProcesses();
  processes->Start(3, "echo $$ > " + pids.Path() + "; (sleep 30; echo late) & echo $! >> " + pids.Path() +
                          "; sleep 30 | cat");
  const std::vector<pid_t> started = pids.Await(2, kPatience);
  ASSERT_EQ(started.size(), 2u);
  for (const pid_t pid : started) ASSERT_TRUE(Running(pid)) << pid;

  const auto asked = Clock::now();
  processes->End(3);
  const std::optional<EndedRun> run = EndOf(*processes, 3);
  ASSERT_TRUE(run.has_value());
  EXPECT_LT(Clock::now() - asked, 1s);
  EXPECT_EQ(run->end, RunEnd::Signal(SIGKILL));
  for (const pid_t pid : started) EXPECT_TRUE(Gone(pid)) << pid;
  EXPECT_EQ(::waitpid(started[0], nullptr, WNOHANG), -1) << "the shell is reaped: no child of ours is left";
  EXPECT_EQ(errno, ECHILD);
}

TEST(PosixProcesses, WhatARunsShellLeavesRunningIsEndedWithIt) {
  PidFile pids;
  const std::unique_ptr<Processes> processes = OpenProcesses();
  processes->Start(0, "sleep 30 & echo $! > " + pids.Path() + "; echo 5");
  const auto started = Clock::now();
  const std::optional<EndedRun> run = EndOf(*processes, 0);
  ASSERT_TRUE(run.has_value());
  EXPECT_LT(Clock::now() - started, 2s) << "the run is over when its shell is, whoever holds its output";
  EXPECT_EQ(run->capture.Kept(), "5\n");
  EXPECT_EQ(run->end, RunEnd::Status(0));
  const std::vector<pid_t> left = pids.Await(1, kPatience);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(Gone(left[0]));
}

TEST(PosixProcesses, EndingAllAndAStopLeaveNothingRunning) {
  PidFile pids;
  std::vector<pid_t> started;
  {
    const std::unique_ptr<Processes> processes = OpenProcesses();
    for (std::size_t key = 0; key < 3; ++key)
      processes->Start(key, "sleep 30 & echo $! >> " + pids.Path() + "; echo $$ >> " + pids.Path() + "; wait");
    started = pids.Await(6, kPatience);
    ASSERT_EQ(started.size(), 6u);

    // A stop from another thread ends the wait at once, with nothing ended.
    std::stop_source stop;
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(50ms);
      stop.request_stop();
    });
    const auto waited = Clock::now();
    EXPECT_TRUE(processes->Wait(std::nullopt, stop.get_token()).empty());
    EXPECT_LT(Clock::now() - waited, 2s);
    stopper.join();
    for (const pid_t pid : started) EXPECT_TRUE(Running(pid)) << pid;
  }  // the processes go: every run ends
  for (const pid_t pid : started) EXPECT_TRUE(Gone(pid)) << pid;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "every shell is reaped";
}

// A daemon leaves its run's group, so ending the run leaves it going; when it ends later, it is reaped
// all the same, not left a zombie while the program runs on.
TEST(PosixProcesses, ADaemonACommandStartedIsReapedWhenItEnds) {
  PidFile pids;
  const PidFile go("go");  // the daemon ends once this file is there (or after some 20 s at most)
  const std::unique_ptr<Processes> processes = OpenProcesses();
  // The shell ends only once the daemon is in a session of its own.
  processes->Start(0, "setsid sh -c 'echo $$ > " + pids.Path() + "; i=0; until [ -e " + go.Path() +
                          " ] || [ $i -ge 2000 ]; do sleep 0.01; i=$((i + 1)); done' & until [ -s " + pids.Path() +
                          " ]; do sleep 0.01; done; echo 5");
  const std::optional<EndedRun> run = EndOf(*processes, 0);
  ASSERT_TRUE(run.has_value());
  const std::vector<pid_t> daemon = pids.Await(1, kPatience);
  ASSERT_EQ(daemon.size(), 1u);
  EXPECT_TRUE(Running(daemon[0])) << "not in the run's group, so not ended with it";

  std::ofstream(go.Path()) << "go\n";
  // The program looks for what has ended as it waits for its runs.
  const auto deadline = Clock::now() + kPatience;
  bool gone = false;
  for (std::size_t key = 1; !gone && Clock::now() < deadline; ++key) {
    processes->Start(key, "sleep 0.05");
    ASSERT_TRUE(EndOf(*processes, key).has_value());
    gone = Gone(daemon[0]);
  }
  EXPECT_TRUE(gone) << daemon[0] << " is left unreaped";
}

TEST(PosixProcesses, ACommandThatCannotRunIsAFailedRunNotAnError) {
  const std::unique_ptr<Processes> processes = OpenProcesses();
  processes->Start(1, "/nonexistent/program");
  const std::optional<EndedRun> run = EndOf(*processes, 1);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->end, RunEnd::Status(127));
  EXPECT_NE(run->capture.ErrorLine().find("/nonexistent/program"), std::string::npos) << run->capture.ErrorLine();
}

}  // namespace
}  // namespace plot
