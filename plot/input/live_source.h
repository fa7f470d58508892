#pragma once
// The live input: reads on the stream's task, parses, and hands the model a bounded batch at a time.

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "plot/input/input.h"
#include "plot/input/intake.h"
#include "plot/model.h"
#include "ui/clock.h"

namespace plot {

/// Bytes as large reads of an Input, parsed into InputMsgs by an Intake.
class LiveSource final : public Source {
 public:
  /// `start`: when reading began. Every time the source keeps is read from `clock` (the loop's in a run, a
  /// manual one in tests), which must outlive the source.
  LiveSource(std::unique_ptr<Input> input, std::vector<Column> columns, SteadyTime start,
             const ui::LoopClock& clock);

  /// Waits for input; once some has come, goes on reading what is already there, for at most kGather (so a
  /// fast writer gives a message every few milliseconds, not one a read), then returns it. After kQuiet
  /// without input it returns a message without points, so the screen's rate and "time since" stay true.
  /// Nothing once `stop` is requested: a stop ends the wait at once.
  std::optional<InputMsg> Next(std::stop_token stop) override;

  static constexpr std::chrono::milliseconds kGather{10};
  static constexpr std::chrono::seconds kQuiet{1};

 private:
  InputMsg Collect();

  std::unique_ptr<Input> input_;
  const ui::LoopClock& clock_;
  Intake intake_;
  std::array<char, 64 * 1024> buffer_{};
};

}  // namespace plot
