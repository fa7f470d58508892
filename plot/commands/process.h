#pragma once
// The processes of the commands run with -e. Each run is the system's shell given the command (/bin/sh -c
// on POSIX systems, cmd.exe /c on Windows), in a group of its own (on POSIX a session of its own, so it has
// no terminal either; on Windows a job object), with standard input from the null device and standard
// output and error captured through pipes, so that nothing it writes reaches the terminal. Ending a run
// ends every process in its group, and every run is reaped; on Linux, the processes its shell leaves behind
// are adopted, so that they are reaped too before the run is over. One implementation per platform:
// process_posix.cpp, process_windows.cpp.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "plot/commands/sample.h"

namespace plot {

/// A run that has ended: the key it was started with, what it wrote and how it ended.
struct EndedRun {
  std::size_t key = 0;
  Capture capture;
  RunEnd end;
};

/// The runs going at once, all started, watched and ended from one thread. The program's child processes
/// are theirs: on POSIX systems a child that is not a run is taken for one a run left behind, and reaped.
class Processes {
 public:
  using Clock = std::chrono::steady_clock;

  /// Ends every run still going, with all it started, and reaps it.
  virtual ~Processes() = default;

  /// Starts `command` through the shell; `key` names the run in what Wait returns (one run per key at a
  /// time). A run that cannot start is returned by the next Wait, as RunEnd::NotStarted.
  virtual void Start(std::size_t key, const std::string& command) = 0;
  /// Ends the run `key` with every process of its group, when it is going; Wait returns it as it ends.
  virtual void End(std::size_t key) = 0;
  /// Reads what the runs write until at least one has ended (its shell has exited: what it left running in
  /// its group is ended then, and what it wrote before is kept), `until` passes (none: no limit) or `stop`
  /// is requested; returns the runs that ended, each once.
  virtual std::vector<EndedRun> Wait(std::optional<Clock::time_point> until, std::stop_token stop) = 0;
  /// Ends every run going, with all it started, and reaps it; nothing of them is returned.
  virtual void EndAll() = 0;
};

/// The processes of this platform. Throws std::runtime_error when the system has no descriptors left.
std::unique_ptr<Processes> OpenProcesses();

/// While it lives, the signals that ask a program to end (on POSIX systems SIGINT, SIGTERM and SIGHUP, when
/// they are not ignored; on Windows Ctrl+C, Ctrl+Break and the console's closing) request `stop` instead,
/// so that a run without the loop (a printed chart) ends its commands before it goes. One at a time.
class EndOnSignals {
 public:
  explicit EndOnSignals(std::stop_source stop);
  /// Gives the signals back as they were.
  ~EndOnSignals();
  EndOnSignals(const EndOnSignals&) = delete;
  EndOnSignals& operator=(const EndOnSignals&) = delete;

  /// Whether one of them came.
  [[nodiscard]] bool Caught() const;
  /// Gives the signals back, then ends the program as the one that came would have. Call once Caught().
  [[noreturn]] void EndAsCaught();

 private:
  struct Route;
  std::unique_ptr<Route> route_;
};

}  // namespace plot
