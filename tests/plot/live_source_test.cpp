// The live input's gathering, stepped on a manual clock: a batch closes a while after its first bytes, at once
// when a read finds nothing more, and after a quiet second without any; no test here sleeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plot/input/input.h"
#include "plot/input/live_source.h"
#include "tests/support/loop_backend.h"

namespace plot {
namespace {

using namespace std::chrono_literals;
using testsupport::ManualClock;

// What an input gives at a moment (a time after the manual clock's start): bytes, its end, or nothing, as a
// wait that a signal interrupts ends.
struct Arrival {
  std::chrono::milliseconds at;
  ReadResult::Kind kind = ReadResult::Kind::Data;
  std::string bytes;
};
Arrival BytesAt(std::chrono::milliseconds at, std::string bytes) {
  return {at, ReadResult::Kind::Data, std::move(bytes)};
}
Arrival NothingAt(std::chrono::milliseconds at) { return {at, ReadResult::Kind::Quiet, {}}; }
Arrival EndAt(std::chrono::milliseconds at) { return {at, ReadResult::Kind::End, {}}; }

// `count` lines of `line`, all there at `at`: what a big file or a full pipe holds.
std::vector<Arrival> Ready(std::chrono::milliseconds at, int count, std::string_view line) {
  return std::vector<Arrival>(static_cast<std::size_t>(count), BytesAt(at, std::string(line)));
}

// An input on the manual clock that gives its arrivals in order. A read takes the next arrival when it has
// come, or waits for it as long as the read's patience allows, moving the clock on to it; when it comes later,
// the read moves the clock on by the whole patience and finds nothing. Reading bytes takes `readTime`.
// A real input's read that finds nothing with no patience takes no time either, so a reader that repeats it
// until time has passed spins a core: a few such reads in a row fail the test and end the input.
class ScriptedInput final : public Input {
 public:
  ScriptedInput(ManualClock& clock, std::vector<Arrival> arrivals, std::chrono::milliseconds readTime)
      : clock_(clock), arrivals_(std::move(arrivals)), readTime_(readTime) {}

  ReadResult Read(std::span<char> buffer, std::chrono::milliseconds patience, std::stop_token) override {
    const auto now = clock_.Now();
    if (next_ < arrivals_.size() && ManualClock::kStart + arrivals_[next_].at <= now + patience) {
      const Arrival& arrival = arrivals_[next_++];
      clock_.MoveTo(ManualClock::kStart + arrival.at);
      idleReads_ = 0;
      if (arrival.kind != ReadResult::Kind::Data) return {arrival.kind, 0, {}};
      EXPECT_LE(arrival.bytes.size(), buffer.size());
      std::copy(arrival.bytes.begin(), arrival.bytes.end(), buffer.begin());
      clock_.Advance(readTime_);
      return ReadResult::Bytes(arrival.bytes.size());
    }
    clock_.Advance(patience);
    if (patience > 0ms) {
      idleReads_ = 0;
    } else if (++idleReads_ == kMostIdleReads) {
      ADD_FAILURE() << kMostIdleReads << " reads in a row at " << (now - ManualClock::kStart) / 1ms
                    << " ms found nothing and waited for nothing: a busy wait";
      return ReadResult::Error("busy wait");
    }
    return ReadResult::Nothing();
  }

 private:
  static constexpr int kMostIdleReads = 5;

  ManualClock& clock_;
  std::vector<Arrival> arrivals_;
  std::chrono::milliseconds readTime_;
  std::size_t next_ = 0;
  int idleReads_ = 0;
};

struct SteppedSource {
  ManualClock clock;
  LiveSource source;

  explicit SteppedSource(std::vector<Arrival> arrivals, std::chrono::milliseconds readTime = 0ms)
      : source(std::make_unique<ScriptedInput>(clock, std::move(arrivals), readTime), {}, clock.Now(), clock) {}

  std::optional<InputMsg> Next() { return source.Next(std::stop_source().get_token()); }
};

std::chrono::milliseconds SinceStart(ManualClock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at - ManualClock::kStart);
}

// A source that reads as long as its input is ready would show nothing of a big file until the whole file
// was read: a batch closes kGather after its first bytes, however many more there are.
TEST(LiveSourceGathering, ABatchClosesAGatherAfterItsFirstBytes) {
  constexpr auto kReadTime = 1ms;
  constexpr int kReadsInAGather = static_cast<int>(LiveSource::kGather / kReadTime) + 1;  // the first bytes' and kGather's worth
  struct Case {
    std::string_view name;
    std::chrono::milliseconds firstBytes;  // when the input starts to be ready
  };
  const Case cases[] = {
      {"ready from the start (a big file)", 0ms},
      {"ready after a pause (a pipe that fills late)", 400ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Arrival> arrivals = Ready(c.firstBytes, 3 * kReadsInAGather, "1\n");
    arrivals.push_back(EndAt(c.firstBytes));
    SteppedSource live(std::move(arrivals), kReadTime);
    for (int batch = 1; batch <= 2; ++batch) {
      SCOPED_TRACE("batch " + std::to_string(batch));
      const std::optional<InputMsg> msg = live.Next();
      ASSERT_TRUE(msg.has_value());
      EXPECT_FALSE(msg->ended) << "the batch waited for the end of the input";
      const auto read = c.firstBytes + batch * kReadsInAGather * kReadTime;
      EXPECT_EQ(SinceStart(msg->at), read) << "a batch closes kGather after its first bytes, no sooner, no later";
      EXPECT_EQ(msg->points.size(), static_cast<std::size_t>(kReadsInAGather));
      EXPECT_EQ(msg->lines, static_cast<std::uint64_t>(batch * kReadsInAGather));
    }
  }
}

// Lines that come one at a time are shown as each comes, and waiting for the next costs nothing: a read that
// finds nothing more closes a batch that has begun.
TEST(LiveSourceGathering, AReadThatFindsNothingMoreClosesTheBatchAtOnce) {
  SteppedSource live({BytesAt(300ms, "1\n"), BytesAt(400ms, "2\n3\n"), BytesAt(405ms, "4\n")});
  struct Batch {
    std::chrono::milliseconds at;
    std::vector<double> values;
  };
  const Batch batches[] = {{300ms, {1}}, {400ms, {2, 3}}, {405ms, {4}}};
  for (const Batch& expected : batches) {
    SCOPED_TRACE(std::to_string(expected.at.count()) + " ms");
    const std::optional<InputMsg> msg = live.Next();
    ASSERT_TRUE(msg.has_value());
    EXPECT_FALSE(msg->ended);
    EXPECT_EQ(SinceStart(msg->at), expected.at);
    EXPECT_EQ(msg->wallClock.instant, live.clock.WallTime(msg->at)) << "the wall clock of the same clock";
    ASSERT_EQ(msg->points.size(), expected.values.size());
    for (std::size_t i = 0; i < expected.values.size(); ++i) EXPECT_EQ(msg->points[i].values[0], expected.values[i]);
    EXPECT_EQ(msg->points.back().arrival, msg->at) << "the last line read arrived when the batch closed";
  }
}

// A quiet input gives a message without points once a second has passed since the call, so that the screen's
// rate and its "time since" stay true; a read that ends early with nothing does not shorten that second.
TEST(LiveSourceGathering, AQuietSecondGivesAMessageWithoutPoints) {
  struct Case {
    std::string_view name;
    std::vector<Arrival> arrivals;
    std::vector<std::chrono::milliseconds> messages;  // when each message comes
  };
  const Case cases[] = {
      {"nothing at all", {}, {1000ms, 2000ms}},
      {"an interrupted wait", {NothingAt(300ms), NothingAt(1700ms)}, {1000ms, 2000ms}},
      {"bytes the second after a quiet one", {BytesAt(1500ms, "7\n")}, {1000ms, 1500ms, 2500ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedSource live(c.arrivals);
    for (const auto at : c.messages) {
      SCOPED_TRACE(std::to_string(at.count()) + " ms");
      const std::optional<InputMsg> msg = live.Next();
      ASSERT_TRUE(msg.has_value());
      EXPECT_FALSE(msg->ended);
      EXPECT_EQ(SinceStart(msg->at), at);
      EXPECT_EQ(msg->wallClock.instant, live.clock.WallTime(msg->at));
      EXPECT_EQ(msg->points.size(), at == 1500ms ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace plot
