#pragma once
// Text from outside the program (a title or a value on the command line, a system's error text) made safe
// to write to a terminal.

#include <string>
#include <string_view>

namespace plot {

/// `text` with every control character (C0, DEL, C1) and every byte that is not part of valid UTF-8
/// replaced by "?", so that no escape sequence or control reaches the terminal from it.
std::string Printable(std::string_view text);

}  // namespace plot
