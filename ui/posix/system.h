#pragma once
// Small owners of POSIX resources and the writes every part of the backend shares.

#include <chrono>
#include <cstddef>
#include <string_view>
#include <utility>

#include "ui/failure.h"

namespace ui::posix {

/// Owns a file descriptor; closes it on destruction. -1 owns nothing.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;

  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

/// A pipe whose ends are non-blocking and closed on exec.
struct Pipe {
  Descriptor read;
  Descriptor write;

  /// Throws std::system_error when the system has no descriptors left.
  static Pipe Open();
};

/// Writes to `fd` that never wait, while it lives. A terminal is opened anew, so that the non-blocking
/// flag belongs to this program's own open file and not to the one the shell shares; anything else (a
/// pipe, a file), or a terminal that cannot be opened anew, carries the flag itself and gets its own
/// flags back on Release and on destruction.
class NonBlockingOutput {
 public:
  explicit NonBlockingOutput(int fd);
  ~NonBlockingOutput() { Release(); }
  NonBlockingOutput(const NonBlockingOutput&) = delete;
  NonBlockingOutput& operator=(const NonBlockingOutput&) = delete;

  /// The descriptor to write to.
  int Get() const { return own_.Get() >= 0 ? own_.Get() : fd_; }
  /// The flags to put back on Get() after a crash, or -1 when they need no change.
  int SavedFlags() const { return applied_ ? flags_ : -1; }
  /// Gives the descriptor its own flags back, as for a stop; Apply makes it non-blocking again.
  void Release();
  void Apply();

 private:
  int fd_;
  Descriptor own_;
  int flags_ = -1;        ///< the descriptor's own flags, when it is written directly
  bool applied_ = false;  ///< O_NONBLOCK is set on the descriptor by this object
};

using Clock = std::chrono::steady_clock;

/// Writes what a non-blocking `fd` takes of `bytes` now and returns how much that was; an error other
/// than a full descriptor counts as all of it taken (write errors are ignored).
std::size_t WriteNow(int fd, std::string_view bytes);

/// Waits until `fd` may take more bytes or `deadline` passes; false when the deadline passed.
bool AwaitWritable(int fd, Clock::time_point deadline);

/// Writes `bytes` to `fd` through a NonBlockingOutput, waiting for it until `deadline` at most and then
/// giving up on the rest; errors end the write silently.
void WriteBefore(int fd, std::string_view bytes, Clock::time_point deadline);

/// Writes one byte to a non-blocking pipe; async-signal-safe. Returns false when the pipe is full.
bool WriteByte(int fd);

/// Writes `trace` to `fd`, one frame a line, with symbol names where the executable exports them;
/// gives up at `deadline` on a descriptor that does not take it.
void WriteStackTrace(const StackTrace& trace, int fd, Clock::time_point deadline);

}  // namespace ui::posix
