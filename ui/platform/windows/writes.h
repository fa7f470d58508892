#pragma once
// Writes to the console, or to whatever stands in for it, shared by every part of the backend: the
// painter's output, the reports and lines after the run.

#include <windows.h>

#include <string_view>

namespace ui::windows {

/// Whether `handle` is a console (input or screen buffer).
bool IsConsole(HANDLE handle);

/// Writes UTF-8 `bytes` to `handle`: as UTF-16 to a console, so that its code page does not matter, and
/// unchanged to anything else. Completes partial writes; other errors end the write silently.
void WriteAll(HANDLE handle, std::string_view bytes);

}  // namespace ui::windows
