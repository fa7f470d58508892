// The loop's queue: a message posted from another thread wakes a loop asleep on it, one posted on the
// loop's own thread is there for its next take.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

#include "ui/runner/inbox.h"

namespace ui::detail {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: a loop that is not woken sleeps until its deadline, which a woken one never reaches.
constexpr auto kPatience = 5s;

using Events = Inbox<std::string>;

std::optional<std::string> MessageOf(std::optional<Events::Event> event) {
  if (!event || !std::holds_alternative<std::string>(*event)) return std::nullopt;
  return std::get<std::string>(*event);
}

TEST(Inbox, MessagePostedFromAnotherThreadWakesTheLoop) {
  std::stop_source stop;
  Events inbox(stop.get_token());  // made here: this thread is the loop's
  // The poster waits a little, so that the loop is asleep in TakeUntil when the message comes.
  std::thread poster([&inbox] {
    std::this_thread::sleep_for(50ms);
    inbox.Post("from a command's task");
  });
  const auto deadline = Clock::now() + kPatience;
  const auto taken = MessageOf(inbox.TakeUntil(deadline));
  poster.join();
  EXPECT_LT(Clock::now(), deadline) << "the loop slept until its deadline: the post did not wake it";
  EXPECT_EQ(taken, "from a command's task");
}

TEST(Inbox, MessagePostedOnTheLoopsThreadIsTakenNext) {
  std::stop_source stop;
  Events inbox(stop.get_token());
  inbox.Post("from a timer");
  inbox.Post("and another");
  EXPECT_EQ(MessageOf(inbox.TakeUntil(std::nullopt)), "from a timer");
  EXPECT_EQ(MessageOf(inbox.TakeUntil(std::nullopt)), "and another");
}

// A wake-up (continuing after a job-control stop, which the key reader's thread hands the loop as an event
// to repaint on) ends one wait only: the wait after it sleeps until its deadline again, or the loop would
// spin for the rest of the run.
TEST(Inbox, WakeEndsOneWaitOnly) {
  std::stop_source stop;
  Events inbox(stop.get_token());
  std::thread([&inbox] { inbox.Resume(); }).join();
  const auto firstDeadline = Clock::now() + kPatience;
  const auto taken = inbox.TakeUntil(firstDeadline);
  EXPECT_TRUE(taken && std::holds_alternative<Events::ResumeRequest>(*taken)) << "the continue, to repaint on";
  EXPECT_LT(Clock::now(), firstDeadline) << "the wake-up did not end the wait";
  const auto secondDeadline = Clock::now() + 100ms;
  EXPECT_FALSE(inbox.TakeUntil(secondDeadline).has_value());
  EXPECT_TRUE(Clock::now() >= secondDeadline) << "the wait after the wake-up ended early: the wake-up was used twice";
}

}  // namespace
}  // namespace ui::detail
