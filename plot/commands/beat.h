#pragma once
// The beat of the commands run with -e: which command starts when, which is ended for running too long,
// and when a beat's message is ready. Pure: the clock is passed in and the runs' ends are told to it, so
// a test steps it with times of its own; plot/commands/command_beats.h runs it on real processes.
//
// Beat k comes at start + k x interval. At a beat every command that is not running starts; one still
// running from an earlier beat is not started again, and that beat counts as skipped for it. A run that
// has lasted `timeout` is to be ended. A beat's message holds the samples of the runs that ended since the
// message before, and goes out once no command is running, or when the next beat comes at the latest, so
// each beat gives one message and a command at most one sample in it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "plot/model.h"
#include "plot/commands/sample.h"

namespace plot {

class Beat {
 public:
  /// What is to be done at a moment: the commands to start and the runs to end, each in command order.
  struct Due {
    std::vector<std::size_t> start;
    std::vector<std::size_t> end;
    friend bool operator==(const Due&, const Due&) = default;
  };

  /// A beat for `commands` commands, the first at `start`; `samples` beats in all (0: no end). The output of
  /// each run is read for `columns` (see Reader). Preconditions: interval and timeout above 0.
  Beat(std::size_t commands, std::chrono::milliseconds interval, std::chrono::milliseconds timeout,
       std::uint64_t samples, std::vector<Column> columns, SteadyTime start);

  /// What is due at `now`: at a beat, the commands that are not running start; a run that reached its
  /// timeout is to be ended, once. A beat that the caller is so late for that the next is due too is not
  /// made up: the beats go on from the next one after `now`.
  Due Advance(SteadyTime now);
  /// The run of `command` has ended, having written `capture`, as `end`. A run ended for its timeout fails
  /// as timed out, whatever its status.
  void Ended(std::size_t command, const Capture& capture, const RunEnd& end);
  /// The message of the latest beat, once it is ready (see above), given the time now; each beat's once.
  std::optional<BeatMsg> Take(SteadyTime now, Stamp wallClock);

  /// When Advance has something to do next: the next beat or the earliest timeout; none when neither
  /// will come (the beats are over and every timed-out run has been told to end).
  [[nodiscard]] std::optional<SteadyTime> Next() const;
  /// Whether a run of `command` is going.
  [[nodiscard]] bool Running(std::size_t command) const { return commands_[command].running; }
  /// Whether the message of the last beat (--samples) has been taken: nothing more is to be done.
  [[nodiscard]] bool Done() const { return done_; }

 private:
  struct Command {
    bool running = false;
    bool ending = false;  // told to end at its timeout
    SteadyTime deadline{};
    std::uint64_t skipped = 0;
    std::optional<Sample> sample;  // its run that ended since the last message
  };
  [[nodiscard]] bool AnyRunning() const;
  [[nodiscard]] bool BeatsLeft() const { return samples_ == 0 || beats_ < samples_; }
  // Moves the samples gathered so far into a message of the latest beat.
  void Close();

  std::chrono::milliseconds interval_;
  std::chrono::milliseconds timeout_;
  std::uint64_t samples_;
  std::vector<Column> columns_;
  std::vector<Command> commands_;
  SteadyTime nextBeat_;
  std::uint64_t beats_ = 0;
  bool open_ = false;  // the latest beat's message is not closed yet
  std::deque<BeatMsg> closed_;
  bool done_ = false;
};

}  // namespace plot
