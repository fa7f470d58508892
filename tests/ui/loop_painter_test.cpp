// The painter shell: the takeover and hand-back bytes, the paint grid, and what reaches the terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <new>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/painter.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 10s;

// Records every write with the time it was made.
class FakeOutput final : public Output {
 public:
  struct Written {
    std::string bytes;
    Clock::time_point at;
  };

  std::size_t WriteSome(std::string_view bytes) override {
    {
      std::lock_guard lock(mutex_);
      writes_.push_back({std::string(bytes), Clock::now()});
    }
    changed_.notify_all();
    return bytes.size();
  }
  bool AwaitRoom(Clock::time_point) override { return true; }
  std::vector<Written> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return writes_.size() >= count; });
    return writes_;
  }
  std::vector<Written> Writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Written> writes_;
};

// A terminal that takes only as many bytes as it has been given room for, as one that stops reading.
class StallingOutput final : public Output {
 public:
  explicit StallingOutput(std::size_t room) : room_(room) {}

  std::size_t WriteSome(std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    const std::size_t taken = std::min(room_, bytes.size());
    received_.append(bytes.substr(0, taken));
    room_ -= taken;
    ++writes_;
    changed_.notify_all();
    return taken;
  }
  bool AwaitRoom(Clock::time_point deadline) override {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return room_ > 0; });
  }

  /// Lets the terminal take `room` more bytes.
  void Read(std::size_t room = SIZE_MAX) {
    std::lock_guard lock(mutex_);
    room_ = room == SIZE_MAX ? room : room_ + room;
    changed_.notify_all();
  }
  /// Waits until the bytes received are `expected`, or a while; returns them.
  std::string WaitFor(std::string_view expected) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return received_ == expected; });
    return received_;
  }
  std::string Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int Writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t room_;
  std::string received_;
  int writes_ = 0;
};

// Where the painter reports an exception escaping its thread.
class FailureSink final : public EventSink {
 public:
  void Key(std::string) override {}
  void Resize(TerminalSize) override {}
  void Interrupt() override {}
  void Quit() override {}
  void Fail(Failure failure) override {
    {
      std::lock_guard lock(mutex_);
      failure_ = std::move(failure);
    }
    changed_.notify_all();
  }
  std::optional<Failure> WaitForFailure() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return failure_.has_value(); });
    return failure_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Failure> failure_;
};

// What the frame builder makes of `texts` painted one after another on a fresh alternate screen.
std::vector<std::string> Frames(const std::vector<std::string>& texts, TerminalSize size = {}) {
  PaintMemory memory;
  memory.EnterAltScreen();
  std::vector<std::string> frames;
  for (const std::string& text : texts) frames.push_back(BuildFrame(text, size, memory));
  return frames;
}

std::vector<std::string> Bytes(const std::vector<FakeOutput::Written>& writes, std::size_t from = 0) {
  std::vector<std::string> bytes;
  for (std::size_t i = from; i < writes.size(); ++i) bytes.push_back(writes[i].bytes);
  return bytes;
}

TEST(Painter, TakeoverAndHandBackBytes) {
  struct Case {
    std::string_view name;
    bool altScreen;
    std::string takeover;
    std::string handBack;
  };
  const Case cases[] = {
      {"alternate screen", true, "\x1b[?25l\x1b[?1049h\x1b[2J\x1b[H\x1b[?25l\x1b[?2004h",
       "\x1b[2K\r\x1b[?2004l\x1b[?25h\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1049l\x1b[?25h"},
      {"normal screen", false, "\x1b[?25l\x1b[?2004h",
       "\x1b[2K\r\x1b[?2004l\x1b[?25h\x1b[?1002l\x1b[?1003l\x1b[?1006l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TakeoverSequence(c.altScreen), c.takeover);
    EXPECT_EQ(HandBackSequence(c.altScreen), c.handBack);
  }
}

TEST(Painter, PaintIntervalIsOneSixtiethOfASecondInWholeNanoseconds) {
  EXPECT_EQ(kPaintInterval, std::chrono::nanoseconds(16'666'666));
}

TEST(Painter, NextPaintIsTheFirstGridPointNotBeforeTheText) {
  const Clock::time_point earliest{1s};
  constexpr std::chrono::nanoseconds interval = 10ms;
  struct Case {
    std::string_view name;
    std::chrono::nanoseconds handedOver;  // after `earliest`; negative is before it
    std::chrono::nanoseconds expected;    // after `earliest`
  };
  const Case cases[] = {
      {"before the next grid point", -3ms, 0ms},
      {"on the next grid point", 0ms, 0ms},
      {"just after it", 1ns, 10ms},
      {"several points later", 25ms, 30ms},
      {"exactly on a later point", 40ms, 40ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextPaint(earliest, interval, earliest + c.handedOver), earliest + c.expected);
  }
}

TEST(Painter, PaintsOnlyTheLatestTextOneIntervalAfterStart) {
  FakeOutput output;
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 200ms);
  painter.TakeOver(true);
  const auto started = Clock::now();
  painter.Start();
  painter.Show("first");
  painter.Show("second");
  painter.Show("third");
  const auto writes = output.WaitFor(2);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].bytes, TakeoverSequence(true));
  EXPECT_EQ(writes[1].bytes, Frames({"third"})[0]);
  EXPECT_GE(writes[1].at - started, 200ms);
}

TEST(Painter, WritesNothingForAnUnchangedText) {
  FakeOutput output;
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 5ms);
  painter.Start();
  painter.Show("same");
  ASSERT_EQ(output.WaitFor(1).size(), 1u);
  painter.Show("same");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Bytes(output.Writes()), Frames({"same"}));
}

TEST(Painter, EmptyTextIsPaintedAsASpace) {
  FakeOutput output;
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 5ms);
  painter.Start();
  painter.Show("");
  EXPECT_EQ(Bytes(output.WaitFor(1)), Frames({" "}));
}

TEST(Painter, ResizeForcesAFullRepaint) {
  FakeOutput output;
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 5ms);
  painter.TakeOver(true);
  painter.Start();
  painter.Show("a\nb");
  ASSERT_EQ(output.WaitFor(2).size(), 2u);
  painter.Resize({40, 10});
  painter.Show("a\nb");
  const auto writes = output.WaitFor(3);
  PaintMemory memory;
  memory.EnterAltScreen();
  BuildFrame("a\nb", {}, memory);
  memory.Forget();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2].bytes, BuildFrame("a\nb", {40, 10}, memory));
}

TEST(Painter, StopPaintsOnceMoreOnlyWhenAsked) {
  struct Case {
    std::string_view name;
    bool lastPaint;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"clean end", true, {TakeoverSequence(true), Frames({"last"})[0], HandBackSequence(true)}},
      {"killed end", false, {TakeoverSequence(true), HandBackSequence(true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOutput output;
    FailureSink failures;
    std::stop_source stop;
    {
      // An interval longer than any test: only the stop can paint.
      Painter painter(output, failures, stop.get_token(), 1h);
      painter.TakeOver(true);
      painter.Start();
      painter.Show("last");
      stop.request_stop();
      painter.Stop(c.lastPaint, Clock::now() + kPatience);
      painter.HandBack(Clock::now() + kPatience);
    }
    EXPECT_EQ(Bytes(output.Writes()), c.expected);
  }
}

TEST(Painter, DestructionGivesTheTerminalBackOnce) {
  FakeOutput output;
  FailureSink failures;
  std::stop_source stop;
  {
    Painter painter(output, failures, stop.get_token(), 1h);
    painter.TakeOver(true);
    painter.Start();
    painter.Show("never painted");
  }
  EXPECT_EQ(Bytes(output.Writes()), (std::vector<std::string>{TakeoverSequence(true), HandBackSequence(true)}));
}

// Texts handed over every millisecond are painted at most once per interval, never faster.
TEST(Painter, PaintsAtMostOncePerInterval) {
  constexpr auto interval = 20ms;
  FakeOutput output;
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), interval);
  const auto started = Clock::now();
  painter.Start();
  int shown = 0;
  while (Clock::now() - started < 300ms) {
    painter.Show("text " + std::to_string(++shown));
    std::this_thread::sleep_for(1ms);
  }
  painter.Stop(false, Clock::now());
  const auto elapsed = Clock::now() - started;
  const auto writes = output.Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_LE(static_cast<long>(writes.size()), elapsed / interval);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    // Paint i is on grid point i + 1 at the earliest.
    EXPECT_GE(writes[i].at - started, static_cast<long>(i + 1) * interval);
  }
}

// A terminal that stops reading holds nothing: texts handed over meanwhile replace one another, and once it
// reads again the takeover it had not taken goes out first, then only the latest text.
TEST(Painter, StalledTerminalGetsTheRestThenOnlyTheLatestText) {
  StallingOutput output(10);
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 5ms);
  painter.TakeOver(true);
  painter.Start();
  painter.Show("first");
  std::this_thread::sleep_for(50ms);
  painter.Show("second");
  painter.Show("third");
  EXPECT_EQ(output.Received(), TakeoverSequence(true).substr(0, 10));
  output.Read();
  const std::string expected = TakeoverSequence(true) + Frames({"third"})[0];
  EXPECT_EQ(output.WaitFor(expected), expected);
}

// A paint the terminal took only in part is finished before the next one starts, so the screen never
// gets the start of one paint's escape sequence followed by another's.
TEST(Painter, NextPaintWaitsForThePreviousToGoOutWhole) {
  const std::vector<std::string> frames = Frames({"one\ntwo", "one\nthree"});
  const std::string takeover = TakeoverSequence(true);
  StallingOutput output(takeover.size() + frames[0].size() / 2);
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 5ms);
  painter.TakeOver(true);
  painter.Start();
  painter.Show("one\ntwo");
  output.WaitFor(takeover + frames[0].substr(0, frames[0].size() / 2));
  painter.Show("one\nthree");
  std::this_thread::sleep_for(30ms);
  output.Read();
  const std::string expected = takeover + frames[0] + frames[1];
  EXPECT_EQ(output.WaitFor(expected), expected);
}

// Endings wait for a terminal that does not read only until their deadline, then give up on the rest.
TEST(Painter, EndingGivesUpOnATerminalThatDoesNotRead) {
  StallingOutput output(0);
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 5ms);
  painter.TakeOver(true);
  painter.Start();
  painter.Show("never seen");
  const auto deadline = Clock::now() + 50ms;
  painter.Stop(true, deadline);
  painter.HandBack(deadline);
  EXPECT_GE(Clock::now(), deadline);
  output.Read();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(output.Received(), "") << "nothing is written after giving up";
}

TEST(Painter, StopGivesTheScreenBackAndContinuingRepaintsItWhole) {
  struct Case {
    std::string_view name;
    std::optional<std::string> shownWhileStopped;
    std::string repainted;
  };
  const Case cases[] = {
      {"the last text again", std::nullopt, "a\nb"},
      {"a text handed over while stopped", "a\nc", "a\nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StallingOutput output(SIZE_MAX);
    FailureSink failures;
    std::stop_source stop;
    Painter painter(output, failures, stop.get_token(), 5ms);
    painter.TakeOver(true);
    painter.Start();
    painter.Show("a\nb");
    const std::string painted = TakeoverSequence(true) + Frames({"a\nb"})[0];
    ASSERT_EQ(output.WaitFor(painted), painted);
    painter.Suspend(Clock::now() + kPatience);
    if (c.shownWhileStopped) painter.Show(*c.shownWhileStopped);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(output.Received(), painted + HandBackSequence(true)) << "nothing is painted while stopped";
    painter.Resume();
    const std::string expected = painted + HandBackSequence(true) + TakeoverSequence(true) + Frames({c.repainted})[0];
    EXPECT_EQ(output.WaitFor(expected), expected);
  }
}

TEST(Painter, ExceptionOnThePaintThreadEndsTheRunAsAPanic) {
  class FailingOutput final : public Output {
   public:
    std::size_t WriteSome(std::string_view) override { throw std::bad_alloc(); }
    bool AwaitRoom(Clock::time_point) override { return true; }
  } output;
  FailureSink failures;
  std::stop_source stop;
  Painter painter(output, failures, stop.get_token(), 5ms);
  painter.Start();
  painter.Show("text");
  const auto failure = failures.WaitForFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->cause, kPanicked);
  ASSERT_TRUE(failure->panic.has_value());
  EXPECT_EQ(failure->panic->description, std::bad_alloc().what());
}

}  // namespace
}  // namespace ui
