#pragma once
// An owner of a Windows kernel handle.

#include <windows.h>

#include <utility>

namespace ui::windows {

/// Owns a kernel handle; closes it on destruction. Null and INVALID_HANDLE_VALUE own nothing.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle();
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace ui::windows
