#pragma once
// Text between this program's UTF-8 and the UTF-16 of the Windows interfaces.

#include <string>
#include <string_view>

namespace ui::windows {

/// UTF-16 of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
/// UTF-8 of UTF-16 text; unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace ui::windows
