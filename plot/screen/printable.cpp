/*
 * Decodes the input one UTF-8 character at a time and copies each acceptable one whole, so the
 * result is valid UTF-8 whatever came in. Printable holds the position, while CharacterLength
 * judges the bytes there and hands back the code point that IsControl then tests.
 */
#include "plot/screen/printable.h"

#include <cstddef>
#include <cstdint>

namespace plot {
namespace {

// Length of the valid UTF-8 character starting at text[at] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
std::size_t CharacterLength(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // The minimum refuses overlong forms: C1 81 decodes to 0x41, which one byte could hold, so it is
  // below 0x80 and rejected.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = CharacterLength(text, at, code);
    if (length == 0 || IsControl(code)) {
      shown += '?';
      // An invalid byte is skipped alone, so E2 41 gives "?A"; a two-byte control such as C2 85
      // gives one "?".
      at += length == 0 ? 1 : length;
    } else {
      shown.append(text.substr(at, length));
      at += length;
    }
  }
  return shown;
}

}  // namespace plot
