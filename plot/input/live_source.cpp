/*
 * Turns reads of the input into messages for the model. Next feeds each read's bytes to the intake
 * until the input pauses, a deadline passes or the input ends; Collect then drains the intake into
 * one message. Both deadlines and both of a message's times come from the one clock, so a manual
 * clock drives all of it.
 */
#include "plot/input/live_source.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "plot/local_time.h"

namespace plot {

LiveSource::LiveSource(std::unique_ptr<Input> input, std::vector<Column> columns, SteadyTime start,
                       const ui::LoopClock& clock)
    : input_(std::move(input)), clock_(clock), intake_(std::move(columns), start) {}

InputMsg LiveSource::Collect() {
  const SteadyTime now = clock_.Now();
  return intake_.Collect(now, LocalStamp(clock_.WallTime(now)));
}

std::optional<InputMsg> LiveSource::Next(std::stop_token stop) {
  // Fixed once per call: a Quiet read that returns early waits again only for what is left.
  const SteadyTime quietUntil = clock_.Now() + kQuiet;
  std::optional<SteadyTime> gatherUntil;  // set by the first bytes
  for (;;) {
    if (stop.stop_requested()) return std::nullopt;
    // Gathering takes only what is already there.
    const auto patience =
        gatherUntil ? std::chrono::milliseconds(0)
                    : std::max(std::chrono::ceil<std::chrono::milliseconds>(quietUntil - clock_.Now()),
                               std::chrono::milliseconds(0));
    // The wait was rounded up: 0.4 ms left gives 1 ms, where truncation would give 0 and spin
    // until the deadline.
    const ReadResult read = input_->Read(buffer_, patience, stop);
    switch (read.kind) {
      case ReadResult::Kind::Data:
        intake_.Take(std::string_view(buffer_.data(), read.size));
        // Only the first bytes set it: coming at 5 ms, they end the gathering at 15 ms, whatever
        // follows.
        if (!gatherUntil) gatherUntil = clock_.Now() + kGather;
        if (clock_.Now() >= *gatherUntil) return Collect();
        break;
      case ReadResult::Kind::Quiet:
        if (gatherUntil || clock_.Now() >= quietUntil) return Collect();
        break;
      case ReadResult::Kind::End:
      case ReadResult::Kind::Failed: {
        intake_.Finish();
        InputMsg last = Collect();
        last.ended = true;
        last.error = read.error;
        return last;
      }
    }
  }
}

}  // namespace plot
