/*
 * Alternates a write attempt with a wait for room until the bytes or the time run out. WriteBefore
 * drops what each WriteNow took, then lets AwaitWritable decide whether to go round again. The
 * first write comes before any look at the clock, so even a past deadline gets one attempt.
 */
#include "ui/platform/posix/writes.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ui/platform/backend.h"
#include "ui/platform/posix/modes.h"

namespace ui {
namespace posix {

std::size_t WriteNow(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    // Reporting the full length empties WriteBefore's view and so ends its loop; EINTR alone
    // retries at once.
    if (errno != EINTR) return bytes.size();
  }
}

timeval TimeLeftUntil(Clock::time_point deadline) {
  const auto left = std::max(std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()),
                             std::chrono::microseconds::zero());
  // With 1.5 s left this gives tv_sec 1 and tv_usec 500000.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
  return {static_cast<time_t>(seconds.count()), static_cast<suseconds_t>((left - seconds).count())};
}

bool AwaitWritable(int fd, Clock::time_point deadline) {
  for (;;) {
    // Worked out afresh on each pass, so that interrupted waits don't add up past the deadline.
    timeval wait = TimeLeftUntil(deadline);
    if (wait.tv_sec == 0 && wait.tv_usec == 0) return false;
    // select rather than poll: macOS's poll does not support terminal devices.
    if (fd >= FD_SETSIZE) return true;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(fd, &writable);
    const int ready = ::select(fd + 1, nullptr, &writable, nullptr, &wait);
    // An error here shows again in the write, which then counts as done.
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;
  }
}

void WriteBefore(int fd, std::string_view bytes, Clock::time_point deadline) {
  const NonBlockingOutput output(fd);
  for (;;) {
    bytes.remove_prefix(WriteNow(output.Get(), bytes));
    if (bytes.empty() || !AwaitWritable(output.Get(), deadline)) break;
  }
}

}  // namespace posix

void WriteStandardOutput(std::string_view bytes, Output::Clock::time_point deadline) {
  posix::WriteBefore(STDOUT_FILENO, bytes, deadline);
}

}  // namespace ui
