#pragma once
// The system's texts for Windows error codes, as the run's error lines quote them.

#include <windows.h>

#include <string>

namespace ui::windows {

/// The system's text for a Windows error code, in UTF-8 without the trailing line break.
std::string SystemText(DWORD error);
/// The system's text for the calling thread's last error.
std::string LastErrorText();

}  // namespace ui::windows
