/*
 * Decides when commands start and when they must end, and gathers their results into one message
 * per beat. The caller acts on what Advance returns, reports each finished run through Ended and
 * collects messages with Take. Closed messages wait in a queue, since Advance may close one beat
 * and open the next before Take is called.
 */
#include "plot/commands/beat.h"

#include <algorithm>
#include <utility>

namespace plot {

Beat::Beat(std::size_t commands, std::chrono::milliseconds interval, std::chrono::milliseconds timeout,
           std::uint64_t samples, std::vector<Column> columns, SteadyTime start)
    : interval_(interval),
      timeout_(timeout),
      samples_(samples),
      columns_(std::move(columns)),
      commands_(commands),
      nextBeat_(start) {}

bool Beat::AnyRunning() const {
  return std::any_of(commands_.begin(), commands_.end(), [](const Command& command) { return command.running; });
}

Beat::Due Beat::Advance(SteadyTime now) {
  Due due;
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    Command& command = commands_[i];
    // The ending flag makes a run due for ending only once. It still counts as running until Ended
    // is called, so a beat in between skips the command.
    if (command.running && !command.ending && now >= command.deadline) {
      command.ending = true;
      due.end.push_back(i);
    }
  }
  if (!BeatsLeft() || now < nextBeat_) return due;

  // Closing comes before the counters move, so the message carries the old beat's number and
  // skips.
  if (open_) Close();
  ++beats_;
  open_ = true;
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    Command& command = commands_[i];
    if (command.running) {
      ++command.skipped;
      continue;
    }
    command.running = true;
    command.deadline = now + timeout_;
    due.start.push_back(i);
  }
  nextBeat_ += interval_;
  // Stays on the grid of intervals and lands strictly after now: with an interval of 100 ms, a
  // beat due at 0 and handled at 250 sets the next to 300.
  if (nextBeat_ <= now) nextBeat_ += interval_ * ((now - nextBeat_) / interval_ + 1);
  return due;
}

void Beat::Ended(std::size_t command, const Capture& capture, const RunEnd& end) {
  Command& ended = commands_[command];
  const auto timedOutAfter = ended.ending ? std::optional(timeout_) : std::nullopt;
  ended.sample = TakeSample(capture, end, timedOutAfter, columns_);
  ended.running = false;
  ended.ending = false;
}

void Beat::Close() {
  BeatMsg msg;
  msg.samples.reserve(commands_.size());
  msg.skippedBeats.reserve(commands_.size());
  for (Command& command : commands_) {
    // The exchange empties the slot, so no sample appears in two messages.
    msg.samples.push_back(std::exchange(command.sample, std::nullopt));
    msg.skippedBeats.push_back(command.skipped);
  }
  msg.beats = beats_;
  msg.ended = !BeatsLeft();
  closed_.push_back(std::move(msg));
  open_ = false;
}

std::optional<BeatMsg> Beat::Take(SteadyTime now, Stamp wallClock) {
  // No later beat closes the last one, so its message waits here until every run has ended.
  if (open_ && !AnyRunning()) Close();
  if (closed_.empty()) return std::nullopt;
  BeatMsg msg = std::move(closed_.front());
  closed_.pop_front();
  msg.at = now;
  msg.wallClock = wallClock;
  if (msg.ended) done_ = true;
  return msg;
}

std::optional<SteadyTime> Beat::Next() const {
  std::optional<SteadyTime> next;
  if (BeatsLeft()) next = nextBeat_;
  for (const Command& command : commands_) {
    // Runs already told to end are left out; their past deadlines would otherwise keep being
    // returned as the next moment.
    if (command.running && !command.ending && (!next || command.deadline < *next)) next = command.deadline;
  }
  return next;
}

}  // namespace plot
