/*
 * Wraps the Win32 calls behind error texts, UTF-8/UTF-16 conversion, output and stack traces. Text
 * stays UTF-8 until a call needs UTF-16: SystemText and WriteStackTrace convert what Windows
 * returns, and WriteAll converts on the way to a console. Standard output and traces both end in
 * WriteAll, which picks the console or the byte path on each call. CaptureStackTrace only records
 * addresses; module names are looked up when the trace is written, so the modules must still be
 * loaded then.
 */
#include "ui/windows/system.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "ui/backend.h"

namespace ui {
namespace {

// What RtlCaptureStackBackTrace accepts on every Windows version.
constexpr ULONG kMaxFrames = 62;

struct LocalFreeDeleter {
  // FormatMessageW allocates its buffer with LocalAlloc when asked to allocate, so delete or free
  // would be the wrong release.
  void operator()(wchar_t* text) const { ::LocalFree(text); }
};

// The Win32 conversion functions take int lengths; longer texts are converted piece by piece.
constexpr std::size_t kMaxPiece = INT_MAX / 4;

}  // namespace

namespace windows {

Handle::~Handle() {
  if (Valid()) ::CloseHandle(handle_);
}

Handle& Handle::operator=(Handle&& other) noexcept {
  // Without this check a self-move would close the handle and then lose it.
  if (this != &other) {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Takes ownership before the length is checked, so every return below frees the buffer; a null
  // buffer is left alone.
  const std::unique_ptr<wchar_t, LocalFreeDeleter> owner(buffer);
  if (length == 0) {
    std::array<char, 32> text{};
    // Codes without a system text still give a readable result: 12345 becomes "Windows error
    // 12345".
    std::snprintf(text.data(), text.size(), "Windows error %lu", static_cast<unsigned long>(error));
    return text.data();
  }
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.remove_suffix(1);
  return Utf8FromWide(text);
}

std::string LastErrorText() { return SystemText(::GetLastError()); }

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring wide;
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), kMaxPiece);
    // Cut before a continuation byte, so that no character is split between two pieces.
    while (size < text.size() && size > 1 && (static_cast<unsigned char>(text[size]) & 0xc0) == 0x80) --size;
    const std::string_view piece = text.substr(0, size);
    // The first call only measures; the second fills the space that resize adds behind the earlier
    // pieces.
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), nullptr, 0);
    const std::size_t at = wide.size();
    wide.resize(at + static_cast<std::size_t>(count));
    ::MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), wide.data() + at, count);
    text.remove_prefix(size);
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string utf8;
  while (!text.empty()) {
    // A UTF-16 unit needs at most three UTF-8 bytes, so a piece of INT_MAX / 4 units yields a
    // count that still fits an int.
    std::size_t size = std::min(text.size(), kMaxPiece);
    // Keep a surrogate pair in one piece.
    if (size < text.size() && size > 1 && text[size] >= 0xdc00 && text[size] <= 0xdfff) --size;
    const std::wstring_view piece = text.substr(0, size);
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), nullptr, 0,
                                            nullptr, nullptr);
    const std::size_t at = utf8.size();
    utf8.resize(at + static_cast<std::size_t>(count));
    ::WideCharToMultiByte(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), utf8.data() + at, count,
                          nullptr, nullptr);
    text.remove_prefix(size);
  }
  return utf8;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for console handles, so files and pipes give false.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void WriteAll(HANDLE handle, std::string_view bytes) {
  if (IsConsole(handle)) {
    const std::wstring wide = WideFromUtf8(bytes);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const auto size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), MAXDWORD));
      // A call may take only part of the text: with 10 units left and 4 written, the next round
      // starts at the fifth. Stopping at zero written keeps the loop from spinning without
      // progress.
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

void WriteStackTrace(const StackTrace& trace, HANDLE handle) {
  std::string lines;
  for (void* frame : trace.frames) {
    HMODULE module = nullptr;
    std::array<wchar_t, MAX_PATH> path{};
    std::string name = "?";
    // The flags make the call read `frame` as an address inside a module, not as a name, and leave
    // the reference count alone, so nothing has to be released.
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<const wchar_t*>(frame), &module) != 0 &&
        ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())) != 0) {
      std::wstring_view file(path.data());
      if (const auto slash = file.find_last_of(L"\\/"); slash != std::wstring_view::npos) file.remove_prefix(slash + 1);
      name = Utf8FromWide(file);
    }
    // A module handle is its load address: frame 0x140001234 in a module at 0x140000000 prints as
    // +0x1234. If no module is found the base is 0, and the line shows "?" with the full address.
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

// Windows has no write that gives up: the line goes out whole or the write fails.
void WriteStandardOutput(std::string_view bytes, Output::Clock::time_point /*deadline*/) {
  windows::WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

StackTrace CaptureStackTrace() {
  StackTrace trace;
  trace.frames.resize(kMaxFrames);
  // Frame 0 is this function; the trace starts at its caller.
  const USHORT count = ::RtlCaptureStackBackTrace(1, kMaxFrames, trace.frames.data(), nullptr);
  // Drops the unused slots, so that no null frames are printed.
  trace.frames.resize(count);
  return trace;
}

}  // namespace ui
