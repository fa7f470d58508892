#include "ui/platform/windows/unicode.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>

namespace ui::windows {
namespace {

// The Win32 conversion functions take int lengths; longer texts are converted piece by piece.
constexpr std::size_t kMaxPiece = INT_MAX / 4;

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring wide;
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), kMaxPiece);
    // Cut before a continuation byte, so that no character is split between two pieces.
    while (size < text.size() && size > 1 && (static_cast<unsigned char>(text[size]) & 0xc0) == 0x80) --size;
    const std::string_view piece = text.substr(0, size);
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

}  // namespace ui::windows
