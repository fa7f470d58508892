#pragma once
// Owners of file descriptors: one descriptor, and a pipe for wake-ups that handlers and threads write to.

#include <utility>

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

/// Writes one byte to a non-blocking pipe; async-signal-safe. Returns false when the pipe is full.
bool WriteByte(int fd);

}  // namespace ui::posix
