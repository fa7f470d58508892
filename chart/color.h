#pragma once
// The escape texts of the colours, tabulated once for every code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart/chart.h"

namespace chart {

/// The escape text of one colour code, in a fixed-size buffer so it can be copied with one store.
struct Escape {
  std::array<char, 16> text{};
  std::uint8_t size = 0;

  constexpr void append(std::string_view part) {
    for (const char ch : part) text[size++] = ch;
  }
  constexpr void appendNumber(unsigned number) {
    std::array<char, 3> digits{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) text[size++] = digits[--count];
  }
};

/// The escape text of `code`: reset for Default, 30–37 and 90–97 for the 16 basic colours (188
/// standing for black), the 256-colour form for the rest.
constexpr Escape makeEscape(std::uint8_t code) {
  Escape escape;
  if (code == Default.code) {
    escape.append("\x1b[0m");
    return escape;
  }
  // Palette entry 188 is given up to stand for black, which the basic colours have no other code for.
  const unsigned c = code == Black.code ? 0U : code;
  if (c <= Silver.code) {
    escape.append("\x1b[");
    escape.appendNumber(30 + c);
  } else if (c <= White.code) {
    escape.append("\x1b[");
    escape.appendNumber(82 + c);
  } else {
    escape.append("\x1b[38;5;");
    escape.appendNumber(c);
  }
  escape.append("m");
  return escape;
}

inline constexpr std::array<Escape, 256> kEscapes = [] {
  std::array<Escape, 256> escapes{};
  for (unsigned code = 0; code < escapes.size(); ++code) escapes[code] = makeEscape(static_cast<std::uint8_t>(code));
  return escapes;
}();

/// Length of the longest escape text, "\x1b[38;5;255m".
inline constexpr std::size_t kLongestEscape = 11;

/// The escape text of `color` (the text AnsiColor::String returns), without allocating.
[[nodiscard]] inline std::string_view escapeText(AnsiColor color) {
  const Escape& escape = kEscapes[color.code];
  return {escape.text.data(), escape.size};
}

}  // namespace chart
