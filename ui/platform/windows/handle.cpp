/*
 * Closes an owned handle on destruction or replacement.
 */
#include "ui/platform/windows/handle.h"

namespace ui::windows {

Handle::~Handle() {
  if (Valid()) ::CloseHandle(handle_);
}

Handle& Handle::operator=(Handle&& other) noexcept {
  // Without this check, a self-move would keep a closed handle.
  if (this != &other) {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace ui::windows
