#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/internal.h"

namespace chart {
namespace {

struct Escape {
  std::array<char, kLongestEscape> text{};
  std::uint8_t size = 0;

  constexpr void append(std::string_view part) {
    for (const char ch : part) text[size++] = ch;
  }
  constexpr void appendNumber(unsigned number) {
    char digits[3]{};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) text[size++] = digits[--count];
  }
};

constexpr Escape makeEscape(std::uint8_t code) {
  Escape escape;
  if (code == Default.code) {
    escape.append("\x1b[0m");
    return escape;
  }
  // Palette entry 188 is given up to stand for black, which the 16-colour range has no code for.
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

constexpr std::array<Escape, 256> makeEscapes() {
  std::array<Escape, 256> escapes{};
  for (unsigned code = 0; code < escapes.size(); ++code) escapes[code] = makeEscape(static_cast<std::uint8_t>(code));
  return escapes;
}

constexpr std::array<Escape, 256> kEscapes = makeEscapes();

}  // namespace

std::string_view escapeText(AnsiColor color) {
  const Escape& escape = kEscapes[color.code];
  return {escape.text.data(), escape.size};
}

std::string AnsiColor::String() const { return std::string(escapeText(*this)); }

}  // namespace chart
