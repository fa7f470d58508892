/*
 * Gives one message per call of Next, in a wait of two stages. Until bytes come, a read may wait
 * for the rest of kQuiet; after that, reads take what is there without waiting, until a pause or
 * the end of kGather. Every way out but a stop goes through Collect, which empties the intake.
 */
#include "plot/live_source.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "plot/local_time.h"

namespace plot {

LiveSource::LiveSource(std::unique_ptr<Input> input, std::vector<Column> columns, SteadyTime start)
    : input_(std::move(input)), intake_(std::move(columns), start) {}

InputMsg LiveSource::Collect() {
  // The steady clock measures the spans between messages, which a change of the system time must
  // not bend; the system clock gives the time of day.
  return intake_.Collect(std::chrono::steady_clock::now(), LocalStamp(std::chrono::system_clock::now()));
}

std::optional<InputMsg> LiveSource::Next(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  const auto quietUntil = Clock::now() + kQuiet;
  std::optional<Clock::time_point> gatherUntil;  // set by the first bytes
  for (;;) {
    // Bytes taken before a stop stay in the intake, uncollected.
    if (stop.stop_requested()) return std::nullopt;
    // Gathering takes only what is already there.
    const auto patience =
        gatherUntil ? std::chrono::milliseconds(0)
                    : std::max(std::chrono::ceil<std::chrono::milliseconds>(quietUntil - Clock::now()),
                               std::chrono::milliseconds(0));
    const ReadResult read = input_->Read(buffer_, patience, stop);
    switch (read.kind) {
      case ReadResult::Kind::Data:
        intake_.Take(std::string_view(buffer_.data(), read.size));
        if (!gatherUntil) gatherUntil = Clock::now() + kGather;
        // Checked after each read, as a writer that never pauses would otherwise hold the message
        // back forever.
        if (Clock::now() >= *gatherUntil) return Collect();
        break;
      case ReadResult::Kind::Quiet:
        if (gatherUntil || Clock::now() >= quietUntil) return Collect();
        break;
      case ReadResult::Kind::End:
      case ReadResult::Kind::Failed: {
        // Must come before Collect, or a last line without a line break would miss the last
        // message.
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
