#pragma once
// Call stacks of a panic: captured where it was caught (CaptureStackTrace, ui/platform/backend.h), written out
// after the console is given back.

#include <windows.h>

#include "ui/platform/failure.h"

namespace ui::windows {

/// Writes `trace` to `handle`, one frame a line, as module name and offset.
void WriteStackTrace(const StackTrace& trace, HANDLE handle);

}  // namespace ui::windows
