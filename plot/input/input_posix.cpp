#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "plot/input/input.h"

namespace plot {
namespace {

std::string SystemText(int error) { return std::strerror(error); }

/// Owns a file descriptor, closing it on destruction; -1 owns nothing.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  [[nodiscard]] int Get() const { return fd_; }

 private:
  int fd_;
};

/// A non-blocking pipe that a stop writes a byte into, so that one poll waits for the input and the stop.
class StopWake {
 public:
  /// Throws OpenError when the system has no descriptors left.
  static StopWake Open() {
    // pipe and fcntl rather than pipe2, which macOS lacks.
    std::array<int, 2> ends{};
    if (::pipe(ends.data()) != 0) throw OpenError(SystemText(errno));
    StopWake wake{Descriptor(ends[0]), Descriptor(ends[1])};
    for (const int fd : ends) {
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        throw OpenError(SystemText(errno));
    }
    return wake;
  }

  [[nodiscard]] int ReadEnd() const { return read_.Get(); }

  /// Called by the stop, on whichever thread requests it. A full pipe already wakes the poll, so a byte
  /// that does not fit is not needed.
  void Ring() const {
    const char byte = 1;
    while (::write(write_.Get(), &byte, 1) < 0 && errno == EINTR) {
    }
  }

  /// Empties the pipe, so that a later wait with a stop not yet requested waits again.
  void Drain() const {
    std::array<char, 64> bytes{};
    for (;;) {
      const ssize_t got = ::read(read_.Get(), bytes.data(), bytes.size());
      if (got < 0 && errno != EINTR) return;
    }
  }

 private:
  StopWake(Descriptor read, Descriptor write) : read_(std::move(read)), write_(std::move(write)) {}

  Descriptor read_;
  Descriptor write_;
};

class DescriptorInput final : public Input {
 public:
  /// Reads `fd`, which stays open afterwards (standard input).
  explicit DescriptorInput(int fd) : fd_(fd), wake_(StopWake::Open()) {}
  /// Reads `file`, and closes it at the end.
  explicit DescriptorInput(Descriptor file) : file_(std::move(file)), fd_(file_.Get()), wake_(StopWake::Open()) {}

  ReadResult Read(std::span<char> buffer, std::chrono::milliseconds patience, std::stop_token stop) override {
    // The callback runs at once when the stop was requested before, else on the thread that requests it; it
    // only writes a byte, so removing it here never waits long. (The MinGW hang that ui/platform/backend.h's rule
    // guards against is Windows' alone: input_windows.cpp looks at the stop instead.)
    const std::stop_callback ring(stop, [this] { wake_.Ring(); });
    std::array<pollfd, 2> waits{{{.fd = fd_, .events = POLLIN, .revents = 0},
                                 {.fd = wake_.ReadEnd(), .events = POLLIN, .revents = 0}}};
    const int polled = ::poll(waits.data(), waits.size(), static_cast<int>(patience.count()));
    if (polled == 0) return ReadResult::Nothing();
    if (polled < 0) {
      if (errno == EINTR) return ReadResult::Nothing();
      return ReadResult::Error(SystemText(errno));
    }
    if (waits[1].revents != 0) {
      wake_.Drain();
      return ReadResult::Nothing();
    }
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got > 0) return ReadResult::Bytes(static_cast<std::size_t>(got));
      if (got == 0) return ReadResult::Ended();
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::Nothing();
      return ReadResult::Error(SystemText(errno));
    }
  }

 private:
  Descriptor file_{-1};
  int fd_;
  StopWake wake_;
};

}  // namespace

std::unique_ptr<Input> OpenInput(const std::string& path) {
  if (path.empty() || path == "-") return std::make_unique<DescriptorInput>(STDIN_FILENO);
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) throw OpenError(SystemText(errno));
  // A directory opens, but reads fail: say so now, as the file's own fault.
  struct stat status {};
  if (::fstat(file.Get(), &status) == 0 && S_ISDIR(status.st_mode)) throw OpenError(SystemText(EISDIR));
  return std::make_unique<DescriptorInput>(std::move(file));
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StandardInputIsData() {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISREG(status.st_mode);
}

bool WriteStandardOutputAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace plot
