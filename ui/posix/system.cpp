#include "ui/posix/system.h"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace ui {
namespace {

constexpr int kMaxFrames = 64;

}  // namespace

namespace posix {

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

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
  Pipe pipe{Descriptor(ends[0]), Descriptor(ends[1])};
  for (const int end : ends) {
    if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK) != 0) {
      throw std::system_error(errno, std::system_category(), "fcntl");
    }
  }
  return pipe;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Someone made the descriptor non-blocking; wait for room rather than spin.
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, -1) < 0 && errno != EINTR) return;
    } else if (errno != EINTR) {
      return;
    }
  }
}

bool WriteByte(int fd) {
  const unsigned char byte = 1;
  return ::write(fd, &byte, 1) == 1;
}

void WriteStackTrace(const StackTrace& trace, int fd) {
  if (trace.frames.empty()) return;
  ::backtrace_symbols_fd(trace.frames.data(), static_cast<int>(trace.frames.size()), fd);
}

}  // namespace posix

StackTrace CaptureStackTrace() {
  StackTrace trace;
  trace.frames.resize(kMaxFrames);
  const int count = ::backtrace(trace.frames.data(), kMaxFrames);
  trace.frames.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  return trace;
}

}  // namespace ui
