#pragma once
// Call stacks of a panic: captured where it was caught (CaptureStackTrace, ui/platform/backend.h), written out
// after the terminal is given back.

#include "ui/platform/failure.h"
#include "ui/platform/posix/writes.h"

namespace ui::posix {

/// Writes `trace` to `fd`, one frame a line, with symbol names where the executable exports them;
/// gives up at `deadline` on a descriptor that does not take it.
void WriteStackTrace(const StackTrace& trace, int fd, Clock::time_point deadline);

}  // namespace ui::posix
