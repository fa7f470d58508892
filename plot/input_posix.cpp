/*
 * Reads a file or standard input through a descriptor, and writes bytes to standard output.
 * OpenInput chooses the descriptor and who closes it; DescriptorInput then waits with poll and
 * reads once per call. A failure to open is thrown as OpenError, while one during reading comes
 * back as a ReadResult.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "plot/input.h"

namespace plot {
namespace {

std::string SystemText(int error) { return std::strerror(error); }

class DescriptorInput final : public Input {
 public:
  DescriptorInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorInput() override {
    if (owned_) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;

  ReadResult Read(std::span<char> buffer, std::chrono::milliseconds patience) override {
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    // A patience of 0 only looks; a negative one would wait without limit.
    const int polled = ::poll(&ready, 1, static_cast<int>(patience.count()));
    if (polled == 0) return ReadResult::Nothing();
    if (polled < 0) {
      // A signal ends the wait early, so Nothing can come before the patience has run out.
      if (errno == EINTR) return ReadResult::Nothing();
      return ReadResult::Error(SystemText(errno));
    }
    // poll also reports a hangup or an error as ready; the read tells which, by 0 or by errno.
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got > 0) return ReadResult::Bytes(static_cast<std::size_t>(got));
      // An empty buffer would also give 0 and pass for the end, so the caller must bring room.
      if (got == 0) return ReadResult::Ended();
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::Nothing();
      return ReadResult::Error(SystemText(errno));
    }
  }

 private:
  int fd_;
  bool owned_;
};

}  // namespace

std::unique_ptr<Input> OpenInput(const std::string& path) {
  if (path.empty() || path == "-") return std::make_unique<DescriptorInput>(STDIN_FILENO, false);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw OpenError(SystemText(errno));
  // A directory opens, but reads fail: say so now, as the file's own fault.
  struct stat status {};
  // No object owns the descriptor yet, so it is closed by hand before the throw.
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw OpenError(SystemText(EISDIR));
  }
  return std::make_unique<DescriptorInput>(fd, true);
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool WriteStandardOutputAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only a part: 4 of 10 bytes leaves 6 for the next turn. On false, some bytes
    // may already be out.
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
