/*
 * Encodes a code point with utf8proc into a four-byte stack buffer, then appends only the bytes
 * written.
 */
#include "ui/text/utf8.h"

#include <utf8proc.h>

#include <cstddef>

namespace ui {

void AppendUtf8(std::string& out, char32_t codePoint) {
  utf8proc_uint8_t bytes[4];
  utf8proc_ssize_t count = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codePoint), bytes);
  // A count of 0 means nothing was encoded, as for 0x110000; the replacement makes it 3.
  if (count == 0) count = utf8proc_encode_char(0xfffd, bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

}  // namespace ui
