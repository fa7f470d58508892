// The painter shell: the takeover and hand-back bytes, the paint grid, and what reaches the terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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

  void Write(std::string_view bytes) override {
    {
      std::lock_guard lock(mutex_);
      writes_.push_back({std::string(bytes), Clock::now()});
    }
    changed_.notify_all();
  }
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
  std::stop_source stop;
  Painter painter(output, stop.get_token(), 200ms);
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
  std::stop_source stop;
  Painter painter(output, stop.get_token(), 5ms);
  painter.Start();
  painter.Show("same");
  ASSERT_EQ(output.WaitFor(1).size(), 1u);
  painter.Show("same");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Bytes(output.Writes()), Frames({"same"}));
}

TEST(Painter, EmptyTextIsPaintedAsASpace) {
  FakeOutput output;
  std::stop_source stop;
  Painter painter(output, stop.get_token(), 5ms);
  painter.Start();
  painter.Show("");
  EXPECT_EQ(Bytes(output.WaitFor(1)), Frames({" "}));
}

TEST(Painter, ResizeForcesAFullRepaint) {
  FakeOutput output;
  std::stop_source stop;
  Painter painter(output, stop.get_token(), 5ms);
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
    std::stop_source stop;
    {
      // An interval longer than any test: only the stop can paint.
      Painter painter(output, stop.get_token(), 1h);
      painter.TakeOver(true);
      painter.Start();
      painter.Show("last");
      stop.request_stop();
      painter.Stop(c.lastPaint);
      painter.HandBack();
    }
    EXPECT_EQ(Bytes(output.Writes()), c.expected);
  }
}

TEST(Painter, DestructionGivesTheTerminalBackOnce) {
  FakeOutput output;
  std::stop_source stop;
  {
    Painter painter(output, stop.get_token(), 1h);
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
  std::stop_source stop;
  Painter painter(output, stop.get_token(), interval);
  const auto started = Clock::now();
  painter.Start();
  int shown = 0;
  while (Clock::now() - started < 300ms) {
    painter.Show("text " + std::to_string(++shown));
    std::this_thread::sleep_for(1ms);
  }
  painter.Stop(false);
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

}  // namespace
}  // namespace ui
