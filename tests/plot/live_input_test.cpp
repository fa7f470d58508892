// The live input on POSIX: a pipe read through OpenInput, waits that a stop ends, and the source that turns
// its bytes into messages.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

#include "plot/input/input.h"
#include "plot/input/live_source.h"
#include "ui/clock.h"

namespace plot {
namespace {

using namespace std::chrono_literals;

// Far longer than any test waits for: a wait that only this ends is a wait a stop did not end.
constexpr auto kLongPatience = std::chrono::milliseconds(20s);
constexpr auto kEnough = 5s;

// A pipe whose read end is opened as a file (/dev/fd/N), as a named input would be; the test writes the other.
class FedPipe {
 public:
  FedPipe() {
    if (::pipe(ends_.data()) != 0) throw std::system_error(errno, std::system_category(), "pipe");
    input_ = OpenInput("/dev/fd/" + std::to_string(ends_[0]));
  }
  ~FedPipe() {
    input_.reset();
    ::close(ends_[0]);
    CloseWriter();
  }
  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;

  void Write(std::string_view bytes) const { ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), std::ssize(bytes)); }
  void CloseWriter() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }
  std::unique_ptr<Input>& Opened() { return input_; }

 private:
  std::array<int, 2> ends_{-1, -1};
  std::unique_ptr<Input> input_;
};

TEST(PosixInput, GivesBytesThenTheEnd) {
  FedPipe pipe;
  std::array<char, 64> buffer{};
  pipe.Write("1 2\n3");
  const ReadResult bytes = pipe.Opened()->Read(buffer, kLongPatience, std::stop_token{});
  ASSERT_EQ(bytes.kind, ReadResult::Kind::Data);
  EXPECT_EQ(std::string_view(buffer.data(), bytes.size), "1 2\n3");
  EXPECT_EQ(pipe.Opened()->Read(buffer, 0ms, std::stop_token{}).kind, ReadResult::Kind::Quiet)
      << "nothing waits: no patience, no wait";
  pipe.CloseWriter();
  EXPECT_EQ(pipe.Opened()->Read(buffer, kLongPatience, std::stop_token{}).kind, ReadResult::Kind::End);
}

TEST(PosixInput, AStopEndsAWaitOnASilentInput) {
  FedPipe pipe;
  std::array<char, 64> buffer{};
  std::stop_source stop;
  auto waiting = std::async(std::launch::async, [&] { return pipe.Opened()->Read(buffer, kLongPatience, stop.get_token()); });
  // Whether the stop comes before the wait or during it, the wait ends.
  stop.request_stop();
  ASSERT_EQ(waiting.wait_for(kEnough), std::future_status::ready) << "the stop did not end the wait";
  EXPECT_EQ(waiting.get().kind, ReadResult::Kind::Quiet);

  // A stop already requested ends each later wait too.
  EXPECT_EQ(pipe.Opened()->Read(buffer, kLongPatience, stop.get_token()).kind, ReadResult::Kind::Quiet);
}

TEST(PosixInput, AnEarlierStopDoesNotEndTheWaitsOfALaterRead) {
  FedPipe pipe;
  std::array<char, 64> buffer{};
  std::stop_source earlier;
  earlier.request_stop();
  ASSERT_EQ(pipe.Opened()->Read(buffer, kLongPatience, earlier.get_token()).kind, ReadResult::Kind::Quiet);

  pipe.Write("42\n");
  const ReadResult read = pipe.Opened()->Read(buffer, kLongPatience, std::stop_source().get_token());
  ASSERT_EQ(read.kind, ReadResult::Kind::Data);
  EXPECT_EQ(std::string_view(buffer.data(), read.size), "42\n");
}

TEST(LiveSource, GivesWhatCameInOneMessageThenTheEndWithTheCounts) {
  FedPipe pipe;
  LiveSource source(std::move(pipe.Opened()), {}, std::chrono::steady_clock::now(), ui::SteadyClock::Instance());
  pipe.Write("1 10\n2 x\n3 30\n");
  const std::optional<InputMsg> batch = source.Next(std::stop_source().get_token());
  ASSERT_TRUE(batch.has_value());
  ASSERT_EQ(batch->points.size(), 3u);
  EXPECT_EQ(batch->points[2].values[0], 3);
  EXPECT_EQ(batch->points[2].values[1], 30);
  EXPECT_EQ(batch->series, 2u);
  EXPECT_EQ(batch->numbers, 5u);
  EXPECT_EQ(batch->skipped, 1u);
  EXPECT_FALSE(batch->ended);

  pipe.Write("4");  // no line break: the end of the input ends the line
  pipe.CloseWriter();
  std::optional<InputMsg> last = source.Next(std::stop_source().get_token());
  ASSERT_TRUE(last.has_value());
  if (!last->ended) last = source.Next(std::stop_source().get_token());  // the 4 came alone, before the end
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->ended);
  EXPECT_EQ(last->error, "");
  EXPECT_EQ(last->numbers, 6u);
  EXPECT_EQ(last->lines, 4u);
}

TEST(LiveSource, SaysTimeHasPassedWhenTheInputIsQuietAndNothingOnceStopped) {
  FedPipe pipe;
  LiveSource source(std::move(pipe.Opened()), {}, std::chrono::steady_clock::now(), ui::SteadyClock::Instance());
  const std::optional<InputMsg> quiet = source.Next(std::stop_source().get_token());
  ASSERT_TRUE(quiet.has_value());
  EXPECT_TRUE(quiet->points.empty());
  EXPECT_FALSE(quiet->ended);

  std::stop_source stop;
  auto waiting = std::async(std::launch::async, [&] { return source.Next(stop.get_token()); });
  stop.request_stop();
  ASSERT_EQ(waiting.wait_for(kEnough), std::future_status::ready);
  EXPECT_FALSE(waiting.get().has_value());
}

}  // namespace
}  // namespace plot
