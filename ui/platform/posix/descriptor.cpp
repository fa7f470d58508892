/*
 * Closes descriptors with their owner and builds the wake-up pipe, whose full state shows as a
 * failed write instead of a wait.
 */
#include "ui/platform/posix/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace ui::posix {

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Taking the number leaves -1 behind, so the two owners never close the same descriptor.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Pipe Pipe::Open() {
  // pipe and fcntl rather than pipe2, which macOS lacks.
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) throw std::system_error(errno, std::system_category(), "pipe");
  // Owned before the flags are set, so a throw below closes both ends.
  Pipe pipe{Descriptor(ends[0]), Descriptor(ends[1])};
  for (const int end : ends) {
    if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK) != 0) {
      throw std::system_error(errno, std::system_category(), "fcntl");
    }
  }
  return pipe;
}

bool WriteByte(int fd) {
  const unsigned char byte = 1;
  return ::write(fd, &byte, 1) == 1;
}

}  // namespace ui::posix
