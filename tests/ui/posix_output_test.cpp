// The painter on the POSIX output it writes through, over a real non-blocking pipe: a full pipe refuses
// writes with EAGAIN and a nearly full one takes part of a write, as a terminal that stops reading does;
// what it did not take must go out later, whole. A write that fails for good counts as written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "ui/runner/painter.h"
#include "ui/platform/posix/descriptor.h"
#include "ui/platform/posix/writes.h"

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
  painter.Start(std::chrono::steady_clock::now());
  painter.Show("text", std::chrono::steady_clock::now());
  ASSERT_TRUE(painter.DueAt().has_value());
  painter.PaintDue(*painter.DueAt());
  EXPECT_EQ(Drain(pipe.read.Get()), std::string(filled, '\0')) << "only what filled the pipe";

  ASSERT_TRUE(painter.DueAt().has_value()) << "what the pipe refused is offered again";
  painter.PaintDue(*painter.DueAt());
  PaintMemory memory;
  memory.EnterAltScreen();
  EXPECT_EQ(Drain(pipe.read.Get()), TakeoverSequence(true) + BuildFrame("text", {}, memory));
}

TEST(PainterOnAPipe, PaintTakenInPartKeepsItsRestForTheNextOffer) {
  Pipe pipe = Pipe::Open();
  // One line longer than a pipe holds (64 KiB on Linux): the first offer is taken only in part.
  const std::string text(256 * 1024, 'x');
  PipeOutput output(pipe.write.Get());
  Painter painter(output, 1h);
  painter.TakeOver(true);
  painter.Start(std::chrono::steady_clock::now());
  painter.Show(text, std::chrono::steady_clock::now());
  ASSERT_TRUE(painter.DueAt().has_value());
  painter.PaintDue(*painter.DueAt());
  std::string received = Drain(pipe.read.Get());

  PaintMemory memory;
  memory.EnterAltScreen();
  const std::string whole = TakeoverSequence(true) + BuildFrame(text, {}, memory);
  ASSERT_GT(received.size(), 0u);
  ASSERT_LT(received.size(), whole.size()) << "the pipe took the first offer in part";
  for (int offer = 0; offer < 100 && painter.DueAt().has_value(); ++offer) {
    painter.PaintDue(*painter.DueAt());
    received += Drain(pipe.read.Get());
  }
  // Compared as a whole but reported by size: a quarter of a mebibyte of text says nothing more.
  EXPECT_EQ(received.size(), whole.size()) << "the rest went out in later offers, nothing lost";
  EXPECT_TRUE(received == whole) << "in order, byte for byte";
}

// Ignores a signal while it lives.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signo) : signo_(signo) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signo_, &ignore, &saved_);
  }
  ~IgnoredSignal() { ::sigaction(signo_, &saved_, nullptr); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signo_;
  struct sigaction saved_ {};
};

Descriptor PipeWhoseReaderLeft() {
  Pipe pipe = Pipe::Open();
  return std::move(pipe.write);
}

Descriptor TerminalWhoseOtherSideClosed() {
  const Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY));
  if (master.Get() < 0 || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0) return Descriptor();
  return Descriptor(::open(::ptsname(master.Get()), O_WRONLY | O_NOCTTY | O_NONBLOCK));
}

// A write that can never succeed (the terminal gone: EIO; a pipe whose reader left: EPIPE) counts as
// written, so that nothing waits for room that never comes: an ending would spin until its deadline.
TEST(PainterOnAPipe, FailedWritesCountAsWritten) {
  const IgnoredSignal brokenPipe(SIGPIPE);
  struct Case {
    std::string_view name;
    Descriptor (*open)();
    int error;
  };
  const Case cases[] = {
      {"a pipe whose reader left", PipeWhoseReaderLeft, EPIPE},
      {"a terminal whose other side closed", TerminalWhoseOtherSideClosed, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Descriptor fd = c.open();
    ASSERT_GE(fd.Get(), 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd.Get(), "x", 1), -1);
    ASSERT_EQ(errno, c.error) << "the write fails as the case says";
    EXPECT_EQ(WriteNow(fd.Get(), "screen"), 6u);

    PipeOutput output(fd.Get());
    Painter painter(output, 1h);
    painter.TakeOver(true);
    painter.Start(std::chrono::steady_clock::now());
    painter.Show("text", std::chrono::steady_clock::now());
    ASSERT_TRUE(painter.DueAt().has_value());
    painter.PaintDue(*painter.DueAt());
    EXPECT_FALSE(painter.DueAt().has_value()) << "nothing is left to offer again";
  }
}

}  // namespace
}  // namespace ui::posix
