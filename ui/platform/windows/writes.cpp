/*
 * Writes a whole byte string to a Windows handle, looping until the system has taken all of it or
 * a call fails; standard output goes the same way.
 */
#include "ui/platform/windows/writes.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "ui/platform/backend.h"
#include "ui/platform/windows/unicode.h"

namespace ui {
namespace windows {

// GetConsoleMode succeeds only on console handles, so its success is the test and the mode itself
// is not used.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void WriteAll(HANDLE handle, std::string_view bytes) {
  if (IsConsole(handle)) {
    const std::wstring wide = WideFromUtf8(bytes);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const auto size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), MAXDWORD));
      // `written` counts UTF-16 units here and bytes in the loop below. A call that succeeds but
      // takes nothing also ends the write, since repeating it could loop forever.
      if (::WriteConsoleW(handle, rest.data(), size, &written, nullptr) == 0 || written == 0) return;
      rest.remove_prefix(written);
    }
    return;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    if (::WriteFile(handle, bytes.data(), size, &written, nullptr) == 0 || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace windows

// Windows has no write that gives up: the line goes out whole or the write fails.
void WriteStandardOutput(std::string_view bytes, Output::Clock::time_point /*deadline*/) {
  windows::WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

}  // namespace ui
