// The painter shell: the takeover and hand-back bytes, the paint slots, and what reaches the terminal,
// also when the terminal stops reading. The tests serve the due paints themselves, as the loop does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/loop_backend.h"
#include "ui/runner/painter.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::FakeOutput;
using testsupport::StallingOutput;

constexpr auto kPatience = 10s;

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

// The painter with the loop's clock in the test's hands: texts handed over at given times, the loop
// serving what is due exactly when it is due, and every paint's time noted.
class SlotDriver {
 public:
  static constexpr std::chrono::nanoseconds kInterval = 10ms;
  static constexpr Clock::time_point kStart{1s};

  SlotDriver() : painter_(output_, kInterval) {
    painter_.TakeOver(true);
    painter_.Start(kStart);
  }

  /// Serves every paint due until `now`, at the time it is due, then hands `text` over at `now`.
  void ShowAt(Clock::time_point now, std::string text) {
    ServeUntil(now);
    Note(now, [&] { painter_.Show(std::move(text), now); });
  }
  /// A loop that wakes at `now`, whenever the paint was due.
  void WakeAt(Clock::time_point now) {
    Note(now, [&] { painter_.PaintDue(now); });
  }
  /// Serves every paint due until `now`, at the time it is due.
  void ServeUntil(Clock::time_point now) {
    while (const auto due = painter_.DueAt()) {
      if (*due > now) break;
      Note(*due, [&] { painter_.PaintDue(*due); });
    }
  }

  Painter& painter() { return painter_; }
  /// The bytes of every paint (the takeover left out).
  std::vector<std::string> Paints() const { return Bytes(output_.Writes(), 1); }
  const std::vector<Clock::time_point>& PaintTimes() const { return paintTimes_; }

 private:
  template <class Call>
  void Note(Clock::time_point now, Call call) {
    const std::size_t before = output_.Writes().size();
    call();
    for (std::size_t i = before; i < output_.Writes().size(); ++i) paintTimes_.push_back(now);
  }

  FakeOutput output_;
  Painter painter_;
  std::vector<Clock::time_point> paintTimes_;
};

constexpr auto kInterval = SlotDriver::kInterval;
constexpr auto kStart = SlotDriver::kStart;

TEST(Painter, FirstPaintComesOneIntervalAfterTheStart) {
  SlotDriver driver;
  driver.ShowAt(kStart, "before the size report");
  driver.ShowAt(kStart + kInterval / 2, "laid out for the size");
  EXPECT_EQ(driver.Paints(), std::vector<std::string>{}) << "nothing before the first slot";
  EXPECT_EQ(driver.painter().DueAt(), kStart + kInterval);
  driver.ServeUntil(kStart + kInterval);
  EXPECT_EQ(driver.Paints(), Frames({"laid out for the size"}));
  EXPECT_EQ(driver.PaintTimes(), std::vector<Clock::time_point>{kStart + kInterval});
}

// A text handed over when the last paint is at least one interval old is written as it is handed over,
// without a wake-up of its own; so is one after a text that changed nothing, which left the slot free.
TEST(Painter, TextHandedOverInAFreeSlotIsWrittenAtOnce) {
  const Clock::time_point painted = kStart + kInterval;
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::chrono::nanoseconds, std::string>> shown;  // after the first paint
  };
  const Case cases[] = {
      {"one interval after the last paint", {{kInterval, "next"}}},
      {"long after it", {{1h, "next"}}},
      {"after an unchanged text", {{kInterval, "first"}, {kInterval + 1ms, "next"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotDriver driver;
    driver.ShowAt(kStart, "first");
    driver.ServeUntil(painted);
    for (const auto& [after, text] : c.shown) driver.ShowAt(painted + after, text);
    EXPECT_EQ(driver.Paints(), Frames({"first", "next"}));
    EXPECT_EQ(driver.PaintTimes(), (std::vector<Clock::time_point>{painted, painted + c.shown.back().first}));
    EXPECT_EQ(driver.painter().DueAt(), std::nullopt) << "nothing left for a later wake-up";
  }
}

// Texts handed over faster than the slots open replace one another: the latest is painted one interval
// after the last paint, and only it.
TEST(Painter, BurstPaintsOnlyTheLatestTextOneIntervalAfterTheLastPaint) {
  SlotDriver driver;
  const Clock::time_point painted = kStart + 3 * kInterval;
  driver.ShowAt(painted, "before");
  driver.ShowAt(painted + 1ms, "one");
  driver.ShowAt(painted + 2ms, "two");
  driver.ShowAt(painted + kInterval - 1ns, "three");
  EXPECT_EQ(driver.Paints(), Frames({"before"}));
  EXPECT_EQ(driver.painter().DueAt(), painted + kInterval);
  driver.ServeUntil(painted + kInterval);
  EXPECT_EQ(driver.Paints(), Frames({"before", "three"}));
  EXPECT_EQ(driver.PaintTimes(), (std::vector<Clock::time_point>{painted, painted + kInterval}));
}

// Texts handed over at every pace, a loop that comes late now and then: no two paints are closer than one
// interval, the last text is always painted, and at a pace of one interval or slower every text is
// painted as it is handed over.
TEST(Painter, TwoPaintsAreNeverCloserThanOneInterval) {
  const std::chrono::nanoseconds paces[] = {1ms, 3ms, 9ms, kInterval, 11ms, 25ms};
  for (const std::chrono::nanoseconds pace : paces) {
    SCOPED_TRACE(pace.count());
    SlotDriver driver;
    Clock::time_point at = kStart;
    std::vector<std::string> painted;
    for (int text = 0; text < 60; ++text) {
      at += pace;
      // Now and then the loop wakes late for a due paint, and paints then.
      if (text % 7 == 3) {
        if (const auto due = driver.painter().DueAt(); due && *due < at) {
          driver.WakeAt(*due + 2ms < at ? *due + 2ms : at);
        }
      }
      driver.ShowAt(at, "text " + std::to_string(text));
    }
    driver.ServeUntil(at + 1h);
    const std::vector<Clock::time_point>& times = driver.PaintTimes();
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times.front(), kStart + kInterval);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], kInterval) << "paint " << i;
    EXPECT_NE(driver.Paints().back().find("text 59"), std::string::npos) << "the last text is painted";
    if (pace >= kInterval) {
      EXPECT_EQ(times.size(), 60u) << "every text in a slot of its own, as it is handed over";
      EXPECT_EQ(times.back(), at);
    }
  }
}

// An interval longer than any test, so that the slots a test reaches are the ones it names.
constexpr std::chrono::nanoseconds kLong = 1h;

TEST(Painter, PaintsOnlyTheLatestTextOneIntervalAfterStart) {
  FakeOutput output;
  Painter painter(output, kLong);
  painter.TakeOver(true);
  const auto started = Clock::now();
  painter.Start(started);
  painter.Show("first", Clock::now());
  painter.Show("second", Clock::now());
  painter.Show("third", Clock::now());
  EXPECT_EQ(painter.DueAt(), started + kLong);
  painter.PaintDue(started + kLong - 1ns);
  EXPECT_EQ(Bytes(output.Writes()), std::vector<std::string>{TakeoverSequence(true)}) << "nothing before its time";
  painter.PaintDue(started + kLong);
  EXPECT_EQ(Bytes(output.Writes()), (std::vector<std::string>{TakeoverSequence(true), Frames({"third"})[0]}));
  EXPECT_EQ(painter.DueAt(), std::nullopt) << "nothing is due while nothing changes";
}

// A text handed over sooner than one interval after a paint waits for the next slot: never two paints in
// one interval.
TEST(Painter, NextTextWaitsForTheNextSlot) {
  FakeOutput output;
  Painter painter(output, kLong);
  const auto started = Clock::now();
  painter.Start(started);
  for (int paint = 1; paint <= 3; ++paint) {
    SCOPED_TRACE(paint);
    painter.Show("text " + std::to_string(paint), Clock::now());
    EXPECT_EQ(painter.DueAt(), started + paint * kLong);
    painter.PaintDue(started + paint * kLong);
  }
  EXPECT_EQ(Bytes(output.Writes()), Frames({"text 1", "text 2", "text 3"}));
}

TEST(Painter, WritesNothingForAnUnchangedText) {
  FakeOutput output;
  Painter painter(output, kLong);
  painter.Start(Clock::now());
  for (int shown = 0; shown < 2; ++shown) {
    painter.Show("same", Clock::now());
    painter.PaintDue(*painter.DueAt());
  }
  EXPECT_EQ(Bytes(output.Writes()), Frames({"same"}));
}

TEST(Painter, EmptyTextIsPaintedAsASpace) {
  FakeOutput output;
  Painter painter(output, kLong);
  painter.Start(Clock::now());
  painter.Show("", Clock::now());
  painter.PaintDue(*painter.DueAt());
  EXPECT_EQ(Bytes(output.Writes()), Frames({" "}));
}

TEST(Painter, ResizeForcesAFullRepaint) {
  FakeOutput output;
  Painter painter(output, kLong);
  painter.TakeOver(true);
  painter.Start(Clock::now());
  painter.Show("a\nb", Clock::now());
  painter.PaintDue(*painter.DueAt());
  painter.Resize({40, 10});
  painter.Show("a\nb", Clock::now());
  painter.PaintDue(*painter.DueAt());
  PaintMemory memory;
  memory.EnterAltScreen();
  BuildFrame("a\nb", {}, memory);
  memory.Forget();
  const auto writes = output.Writes();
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
    {
      Painter painter(output, kLong);
      painter.TakeOver(true);
      painter.Start(Clock::now());
      painter.Show("last", Clock::now());
      painter.Stop(c.lastPaint, Clock::now() + kPatience);
      EXPECT_EQ(painter.DueAt(), std::nullopt);
      painter.HandBack(Clock::now() + kPatience);
    }
    EXPECT_EQ(Bytes(output.Writes()), c.expected);
  }
}

TEST(Painter, DestructionGivesTheTerminalBackOnce) {
  FakeOutput output;
  {
    Painter painter(output, kLong);
    painter.TakeOver(true);
    painter.Start(Clock::now());
    painter.Show("never painted", Clock::now());
  }
  EXPECT_EQ(Bytes(output.Writes()), (std::vector<std::string>{TakeoverSequence(true), HandBackSequence(true)}));
}

// A terminal that stops reading holds nothing: texts handed over meanwhile replace one another, and once it
// reads again the takeover it had not taken goes out first, then only the latest text.
TEST(Painter, StalledTerminalGetsTheRestThenOnlyTheLatestText) {
  StallingOutput output(10);
  Painter painter(output, kLong);
  painter.TakeOver(true);
  painter.Start(Clock::now());
  painter.Show("first", Clock::now());
  painter.PaintDue(*painter.DueAt());
  painter.Show("second", Clock::now());
  painter.Show("third", Clock::now());
  EXPECT_EQ(output.Received(), TakeoverSequence(true).substr(0, 10));
  ASSERT_TRUE(painter.DueAt().has_value()) << "the rest is offered again later";
  output.Read();
  painter.PaintDue(*painter.DueAt());
  EXPECT_EQ(output.Received(), TakeoverSequence(true) + Frames({"third"})[0]);
}

// A paint the terminal took only in part is finished before the next one starts, so the screen never
// gets the start of one paint's escape sequence followed by another's.
TEST(Painter, NextPaintWaitsForThePreviousToGoOutWhole) {
  const std::vector<std::string> frames = Frames({"one\ntwo", "one\nthree"});
  const std::string takeover = TakeoverSequence(true);
  StallingOutput output(takeover.size() + frames[0].size() / 2);
  Painter painter(output, kLong);
  painter.TakeOver(true);
  painter.Start(Clock::now());
  painter.Show("one\ntwo", Clock::now());
  painter.PaintDue(*painter.DueAt());
  painter.Show("one\nthree", Clock::now());
  painter.PaintDue(*painter.DueAt());
  EXPECT_EQ(output.Received(), takeover + frames[0].substr(0, frames[0].size() / 2));
  output.Read();
  painter.PaintDue(*painter.DueAt());
  EXPECT_EQ(output.Received(), takeover + frames[0] + frames[1]);
}

// While the terminal takes nothing, the offers of the rest thin out up to kLongestRetry apart; once it
// takes something, they come every interval again.
TEST(Painter, OffersToAStalledTerminalThinOut) {
  constexpr std::chrono::nanoseconds interval = 10ms;
  StallingOutput output(0);
  Painter painter(output, interval);
  painter.TakeOver(true);
  painter.Start(Clock::now());
  std::vector<std::chrono::nanoseconds> gaps;
  auto at = *painter.DueAt();
  for (int offer = 0; offer < 7; ++offer) {
    painter.PaintDue(at);
    const auto next = *painter.DueAt();
    gaps.push_back(next - at);
    at = next;
  }
  EXPECT_EQ(gaps, (std::vector<std::chrono::nanoseconds>{20ms, 40ms, 80ms, 160ms, 250ms, 250ms, 250ms}));
  output.Read(1);
  painter.PaintDue(at);
  EXPECT_EQ(*painter.DueAt() - at, interval) << "the terminal reads again";
}

// The back-off belongs to one stall: once the terminal has taken whole paints again, a paint it takes only
// in part has its rest offered one interval later, as at the start of any stall.
TEST(Painter, RestOfAPaintAfterCleanOnesIsOfferedOneIntervalLater) {
  constexpr std::chrono::nanoseconds interval = 10ms;
  const std::string takeover = TakeoverSequence(true);
  const std::vector<std::string> frames = Frames({"one", "two", "three"});
  StallingOutput output(0);
  Painter painter(output, interval);
  painter.TakeOver(true);
  painter.Start(Clock::now());
  for (int offer = 0; offer < 5; ++offer) painter.PaintDue(*painter.DueAt());
  ASSERT_EQ(output.Received(), "") << "a stall long enough for the offers to thin out";
  output.Read(takeover.size() + frames[0].size() + frames[1].size() + frames[2].size() / 2);
  Clock::time_point painted;
  for (const char* text : {"one", "two", "three"}) {
    painter.Show(text, Clock::now());
    painted = *painter.DueAt();
    painter.PaintDue(painted);
  }
  ASSERT_EQ(output.Received(), takeover + frames[0] + frames[1] + frames[2].substr(0, frames[2].size() / 2))
      << "two clean paints, then one taken in part";
  ASSERT_TRUE(painter.DueAt().has_value()) << "the rest is offered again";
  EXPECT_EQ(*painter.DueAt() - painted, interval);
}

// Endings wait for a terminal that does not read only until their deadline, then give up on the rest.
TEST(Painter, EndingGivesUpOnATerminalThatDoesNotRead) {
  StallingOutput output(0);
  Painter painter(output, kLong);
  painter.TakeOver(true);
  painter.Start(Clock::now());
  painter.Show("never seen", Clock::now());
  const auto deadline = Clock::now() + kPatience;
  painter.Stop(true, deadline);
  painter.HandBack(deadline);
  EXPECT_EQ(output.WaitedUntil(), (std::vector<Clock::time_point>{deadline, deadline}))
      << "the last paint and the hand-back each waited for the terminal until the deadline, no longer";
  output.Read();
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
    Painter painter(output, kLong);
    painter.TakeOver(true);
    painter.Start(Clock::now());
    painter.Show("a\nb", Clock::now());
    painter.PaintDue(*painter.DueAt());
    const std::string painted = TakeoverSequence(true) + Frames({"a\nb"})[0];
    ASSERT_EQ(output.Received(), painted);
    painter.Suspend(Clock::now() + kPatience);
    if (c.shownWhileStopped) painter.Show(*c.shownWhileStopped, Clock::now());
    if (const auto due = painter.DueAt()) painter.PaintDue(*due);
    EXPECT_EQ(output.Received(), painted + HandBackSequence(true)) << "nothing is painted while stopped";
    painter.Resume(Clock::now());
    ASSERT_TRUE(painter.DueAt().has_value()) << "a repaint is due";
    painter.PaintDue(*painter.DueAt());
    EXPECT_EQ(output.Received(),
              painted + HandBackSequence(true) + TakeoverSequence(true) + Frames({c.repainted})[0]);
  }
}

}  // namespace
}  // namespace ui
