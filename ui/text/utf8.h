#pragma once
// Code points written as UTF-8, for the key names and texts built one character at a time.

#include <string>

namespace ui {

/// Appends `codePoint` to `out` in UTF-8; a value beyond Unicode's range appends U+FFFD instead.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace ui
