#pragma once
// Writes that never wait for the descriptor longer than they are told, shared by every part of the
// backend: the painter's output, the reports and lines after the run.

#include <sys/time.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace ui::posix {

using Clock = std::chrono::steady_clock;

/// Writes what a non-blocking `fd` takes of `bytes` now and returns how much that was; an error other
/// than a full descriptor counts as all of it taken (write errors are ignored).
std::size_t WriteNow(int fd, std::string_view bytes);

/// The time from now until `deadline` as select's timeout: rounded up to whole microseconds, so that a wait
/// ends at its deadline and not a moment before; zero once the deadline has passed.
timeval TimeLeftUntil(Clock::time_point deadline);

/// Waits until `fd` may take more bytes or `deadline` passes; false when the deadline passed.
bool AwaitWritable(int fd, Clock::time_point deadline);

/// Writes `bytes` to `fd` through a NonBlockingOutput, waiting for it until `deadline` at most and then
/// giving up on the rest; errors end the write silently.
void WriteBefore(int fd, std::string_view bytes, Clock::time_point deadline);

}  // namespace ui::posix
