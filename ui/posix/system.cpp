/*
 * Owns POSIX descriptors and writes to them under a deadline. WriteBefore sets up a
 * NonBlockingOutput, then alternates WriteNow and AwaitWritable until the bytes are gone or time
 * runs out. Standard output and stack traces both take this path.
 */
#include "ui/posix/system.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "ui/backend.h"

namespace ui {
namespace {

constexpr int kMaxFrames = 64;

}  // namespace

namespace posix {

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// The descriptor held so far is closed first, and `other` is left at -1 so that only one object
// closes the new one. Without the self check, a move onto itself would keep the number of a closed
// descriptor.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Pipe Pipe::Open() {
  // pipe and fcntl rather than pipe2, which macOS lacks.
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) throw std::system_error(errno, std::system_category(), "pipe");
  // Both ends get their owners before the fcntl calls, so a throw below still closes them.
  Pipe pipe{Descriptor(ends[0]), Descriptor(ends[1])};
  for (const int end : ends) {
    if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK) != 0) {
      throw std::system_error(errno, std::system_category(), "fcntl");
    }
  }
  return pipe;
}

NonBlockingOutput::NonBlockingOutput(int fd) : fd_(fd) {
  std::array<char, 256> name{};
  if (::isatty(fd_) == 1 && ::ttyname_r(fd_, name.data(), name.size()) == 0) {
    own_ = Descriptor(::open(name.data(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    // Returning here leaves flags_ at -1, so later calls to Apply and Release do nothing to the
    // descriptor that was passed in.
    if (own_.Get() >= 0) return;
  }
  flags_ = ::fcntl(fd_, F_GETFL);
  Apply();
}

void NonBlockingOutput::Release() {
  if (applied_) ::fcntl(fd_, F_SETFL, flags_);
  applied_ = false;
}

void NonBlockingOutput::Apply() {
  // A descriptor that was non-blocking already does not count as applied, so Release leaves its
  // flags alone.
  applied_ = flags_ >= 0 && (flags_ & O_NONBLOCK) == 0 && ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) == 0;
}

std::size_t WriteNow(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    // An interrupted write is tried again. Other errors report everything as taken, which empties
    // the caller's `bytes` and ends its loop.
    if (errno != EINTR) return bytes.size();
  }
}

bool AwaitWritable(int fd, Clock::time_point deadline) {
  for (;;) {
    // Rounding up keeps a short remainder from counting as expired: 300 ns left becomes a wait of
    // 1 µs, not 0.
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
    if (left <= std::chrono::microseconds::zero()) return false;
    // select rather than poll: macOS's poll does not support terminal devices.
    if (fd >= FD_SETSIZE) return true;
    // select overwrites the set, so each pass after an interrupting signal builds it again, with
    // the time left computed afresh.
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(fd, &writable);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    // timeval takes whole seconds and the rest apart: 2,500,000 µs becomes 2 s and 500,000 µs.
    timeval wait{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>((left - seconds).count())};
    const int ready = ::select(fd + 1, nullptr, &writable, nullptr, &wait);
    // An error here shows again in the write, which then counts as done.
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;
  }
}

void WriteBefore(int fd, std::string_view bytes, Clock::time_point deadline) {
  const NonBlockingOutput output(fd);
  for (;;) {
    // The write comes before the deadline check, so even a deadline already past gets one attempt.
    bytes.remove_prefix(WriteNow(output.Get(), bytes));
    if (bytes.empty() || !AwaitWritable(output.Get(), deadline)) break;
  }
}

bool WriteByte(int fd) {
  const unsigned char byte = 1;
  return ::write(fd, &byte, 1) == 1;
}

void WriteStackTrace(const StackTrace& trace, int fd, Clock::time_point deadline) {
  if (trace.frames.empty()) return;
  const int count = static_cast<int>(trace.frames.size());
  // backtrace_symbols returns a single malloc'd block that holds both the pointers and their
  // strings, so one free releases everything.
  const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(trace.frames.data(), count), &std::free);
  if (!symbols) return;
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += symbols.get()[i];
    lines += '\n';
  }
  WriteBefore(fd, lines, deadline);
}

}  // namespace posix

void WriteStandardOutput(std::string_view bytes, Output::Clock::time_point deadline) {
  posix::WriteBefore(STDOUT_FILENO, bytes, deadline);
}

StackTrace CaptureStackTrace() {
  StackTrace trace;
  trace.frames.resize(kMaxFrames);
  const int count = ::backtrace(trace.frames.data(), kMaxFrames);
  trace.frames.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  return trace;
}

}  // namespace ui
