#pragma once
// Small owners of Windows resources, the system's error texts and the writes every part of the backend
// shares.

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "ui/failure.h"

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

/// The system's text for a Windows error code, in UTF-8 without the trailing line break.
std::string SystemText(DWORD error);
/// The system's text for the calling thread's last error.
std::string LastErrorText();

/// UTF-16 of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
/// UTF-8 of UTF-16 text; unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

/// Whether `handle` is a console (input or screen buffer).
bool IsConsole(HANDLE handle);

/// Writes UTF-8 `bytes` to `handle`: as UTF-16 to a console, so that its code page does not matter, and
/// unchanged to anything else. Completes partial writes; other errors end the write silently.
void WriteAll(HANDLE handle, std::string_view bytes);

/// Writes `trace` to `handle`, one frame a line, as module name and offset.
void WriteStackTrace(const StackTrace& trace, HANDLE handle);

}  // namespace ui::windows
