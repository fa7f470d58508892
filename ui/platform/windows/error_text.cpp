/*
 * Turns Windows error codes into UTF-8 text, falling back to the bare number when the system has
 * no message.
 */
#include "ui/platform/windows/error_text.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

#include "ui/platform/windows/unicode.h"

namespace ui::windows {
namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t* text) const { ::LocalFree(text); }
};

}  // namespace

std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The system allocated this buffer, so LocalFree must release it; the owner covers both returns
  // below.
  const std::unique_ptr<wchar_t, LocalFreeDeleter> owner(buffer);
  if (length == 0) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "Windows error %lu", static_cast<unsigned long>(error));
    return text.data();
  }
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.remove_suffix(1);
  return Utf8FromWide(text);
}

// The error code is read before SystemText makes any call that could overwrite it.
std::string LastErrorText() { return SystemText(::GetLastError()); }

}  // namespace ui::windows
