// The painter on the POSIX output it writes through, over a real non-blocking pipe: a full pipe refuses
// writes with EAGAIN, as a terminal that stops reading does, and what it refused must go out later, whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "ui/painter.h"
#include "ui/posix/system.h"

namespace ui::posix {
namespace {

using namespace std::chrono_literals;

class PipeOutput final : public Output {
 public:
  explicit PipeOutput(int fd) : fd_(fd) {}
  std::size_t WriteSome(std::string_view bytes) override { return WriteNow(fd_, bytes); }
  bool AwaitRoom(Clock::time_point deadline) override { return AwaitWritable(fd_, deadline); }

 private:
  int fd_;
};

// Fills a non-blocking pipe until it refuses even one byte; returns how many bytes it took.
std::size_t Fill(int fd) {
  std::size_t filled = 0;
  const std::array<char, 4096> block{};
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    for (ssize_t written; (written = ::write(fd, block.data(), size)) > 0;) filled += static_cast<std::size_t>(written);
    if (errno != EAGAIN) ADD_FAILURE() << "filling the pipe: " << errno;
  }
  return filled;
}

// Everything a non-blocking pipe holds now.
std::string Drain(int fd) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  for (ssize_t count; (count = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return bytes;
}

TEST(PainterOnAPipe, FullPipeKeepsEveryByteForTheNextOffer) {
  Pipe pipe = Pipe::Open();
  const std::size_t filled = Fill(pipe.write.Get());
  EXPECT_EQ(WriteNow(pipe.write.Get(), "x"), 0u) << "a refused write took nothing";

  PipeOutput output(pipe.write.Get());
  Painter painter(output, 1h);
  painter.TakeOver(true);
  painter.Start();
  painter.Show("text");
  ASSERT_TRUE(painter.DueAt().has_value());
  painter.PaintDue(*painter.DueAt());
  EXPECT_EQ(Drain(pipe.read.Get()), std::string(filled, '\0')) << "only what filled the pipe";

  ASSERT_TRUE(painter.DueAt().has_value()) << "what the pipe refused is offered again";
  painter.PaintDue(*painter.DueAt());
  PaintMemory memory;
  memory.EnterAltScreen();
  EXPECT_EQ(Drain(pipe.read.Get()), TakeoverSequence(true) + BuildFrame("text", {}, memory));
}

}  // namespace
}  // namespace ui::posix
