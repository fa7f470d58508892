#pragma once
// Small owners of POSIX resources and the writes every part of the backend shares.

#include <string_view>
#include <utility>

#include "ui/backend.h"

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

/// Writes all of `bytes` to `fd`, completing partial writes and retrying interrupted ones; other errors
/// end the write silently.
void WriteAll(int fd, std::string_view bytes);

/// Writes one byte to a non-blocking pipe; async-signal-safe. Returns false when the pipe is full.
bool WriteByte(int fd);

/// Writes `trace` to `fd`, one frame a line, with symbol names where the executable exports them.
void WriteStackTrace(const StackTrace& trace, int fd);

}  // namespace ui::posix
