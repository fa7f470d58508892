#pragma once
// The plotter's Windows shell: the system's own words for an error code.

#include <windows.h>

#include <string>

namespace plot {

/// The system's message for `error` (a GetLastError() code), without its trailing line break and full
/// stop; "error N" when the system has none.
std::string SystemText(DWORD error);

}  // namespace plot
