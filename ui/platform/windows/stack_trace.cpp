/*
 * Captures a call stack as raw addresses and later turns them into text. Capturing looks up no
 * names; WriteStackTrace finds the module around each address, gathers the lines in one string and
 * hands that to WriteAll.
 */
#include "ui/platform/windows/stack_trace.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/platform/backend.h"
#include "ui/platform/windows/unicode.h"
#include "ui/platform/windows/writes.h"

namespace ui {
namespace {

// What RtlCaptureStackBackTrace accepts on every Windows version.
constexpr ULONG kMaxFrames = 62;

}  // namespace

namespace windows {

void WriteStackTrace(const StackTrace& trace, HANDLE handle) {
  std::string lines;
  for (void* frame : trace.frames) {
    HMODULE module = nullptr;
    std::array<wchar_t, MAX_PATH> path{};
    std::string name = "?";
    // The flags make the call take `frame` as an address inside a module, not as a name, and leave
    // the module's reference count alone, so nothing has to be freed.
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<const wchar_t*>(frame), &module) != 0 &&
        ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())) != 0) {
      std::wstring_view file(path.data());
      if (const auto slash = file.find_last_of(L"\\/"); slash != std::wstring_view::npos) file.remove_prefix(slash + 1);
      name = Utf8FromWide(file);
    }
    // An offset stays the same wherever the module is loaded: frame 0x7ff612341234 in a module at
    // 0x7ff612340000 gives +0x1234. Without a module the base is 0, so the line shows "?" and the
    // full address.
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    std::array<char, 32> offset{};
    std::snprintf(offset.data(), offset.size(), "+0x%llx\n", static_cast<unsigned long long>(address - base));
    lines += name;
    lines += offset.data();
  }
  WriteAll(handle, lines);
}

}  // namespace windows

StackTrace CaptureStackTrace() {
  StackTrace trace;
  trace.frames.resize(kMaxFrames);
  // Frame 0 is this function; the trace starts at its caller.
  const USHORT count = ::RtlCaptureStackBackTrace(1, kMaxFrames, trace.frames.data(), nullptr);
  trace.frames.resize(count);
  return trace;
}

}  // namespace ui
