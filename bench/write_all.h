#pragma once
// One write of a whole paint to standard output, as the floors make it: retried after a signal and after
// a partial write, so the bytes counted are the bytes the terminal got.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace bench {

/// Writes all of `text` to standard output; false on a write error.
inline bool WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace bench
