/*
 * Loops over deciding, acting and waiting: the beat names the runs to end and start, the processes
 * carry that out, and ended runs feed the beat's next message.
 */
#include "plot/commands/command_beats.h"

#include <chrono>
#include <utility>

#include "plot/local_time.h"

namespace plot {

CommandBeats::CommandBeats(const Settings& settings, std::unique_ptr<Processes> processes, SteadyTime start)
    : commands_(settings.commands),
      beat_(settings.commands.size(), settings.interval, settings.timeout, settings.samples, settings.columns, start),
      processes_(std::move(processes)) {}

CommandBeats::~CommandBeats() { processes_->EndAll(); }

std::optional<BeatMsg> CommandBeats::Next(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  while (!beat_.Done() && !stop.stop_requested()) {
    const auto now = Clock::now();
    const Beat::Due due = beat_.Advance(now);
    for (const std::size_t command : due.end) processes_->End(command);
    for (const std::size_t command : due.start) processes_->Start(command, commands_[command]);
    // Returning leaves the runs going; their pipes are next read in a later call's Wait.
    if (auto msg = beat_.Take(now, LocalStamp(std::chrono::system_clock::now()))) return msg;
    // Returns early when a run ends; one that could not start comes back here at once.
    for (const EndedRun& run : processes_->Wait(beat_.Next(), stop)) beat_.Ended(run.key, run.capture, run.end);
  }
  processes_->EndAll();
  return std::nullopt;
}

}  // namespace plot
