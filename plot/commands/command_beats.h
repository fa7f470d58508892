#pragma once
// The commands run with -e on the real clock: the beat (plot/commands/beat.h) deciding, the processes of this
// platform (plot/commands/process.h) running.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "plot/commands/beat.h"
#include "plot/model.h"
#include "plot/options.h"
#include "plot/commands/process.h"

namespace plot {

/// Runs `settings.commands` on their beat from `start` on, one message a beat.
class CommandBeats final : public BeatSource {
 public:
  CommandBeats(const Settings& settings, std::unique_ptr<Processes> processes, SteadyTime start);
  /// Ends every run still going, with all it started.
  ~CommandBeats() override;
  CommandBeats(const CommandBeats&) = delete;
  CommandBeats& operator=(const CommandBeats&) = delete;

  /// Starts and ends runs as the beat says, reading what they write, until a beat's message is ready. Once
  /// `stop` is requested, ends every run going and returns nothing; nothing either after the last beat.
  std::optional<BeatMsg> Next(std::stop_token stop) override;

 private:
  std::vector<std::string> commands_;
  Beat beat_;
  std::unique_ptr<Processes> processes_;
};

}  // namespace plot
