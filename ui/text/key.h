#pragma once
// A key press as a value: the modifiers held and the base key. Keys stay values from the terminal's bytes
// (or the console's records) to the edge of the loop, where KeyName gives the application its text.

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace ui {

/// Modifier keys held with a key, as bits to combine with `|`. The values are those a terminal puts in a
/// sequence's modifier parameter (the parameter is 1 + the bits), and every platform uses them.
enum class Modifiers : std::uint8_t { kNone = 0, kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

constexpr Modifiers operator|(Modifiers a, Modifiers b) {
  using Bits = std::underlying_type_t<Modifiers>;
  return static_cast<Modifiers>(static_cast<Bits>(a) | static_cast<Bits>(b));
}
constexpr Modifiers& operator|=(Modifiers& a, Modifiers b) { return a = a | b; }
/// `held` less the modifiers of `dropped`.
constexpr Modifiers Without(Modifiers held, Modifiers dropped) {
  using Bits = std::underlying_type_t<Modifiers>;
  return static_cast<Modifiers>(static_cast<Bits>(held) & ~static_cast<Bits>(dropped));
}
/// True when `held` includes every modifier of `wanted`.
constexpr bool Has(Modifiers held, Modifiers wanted) {
  using Bits = std::underlying_type_t<Modifiers>;
  return (static_cast<Bits>(held) & static_cast<Bits>(wanted)) == static_cast<Bits>(wanted);
}

/// Keys that have a name of their own rather than a character.
enum class NamedKey : std::uint8_t {
  kEnter, kTab, kBackspace, kEsc,
  kUp, kDown, kRight, kLeft, kBegin, kHome, kEnd, kPgUp, kPgDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kF11, kF12, kF13, kF14, kF15, kF16, kF17, kF18, kF19, kF20,
};

/// Function key F`n`, `n` from 1 to 20.
constexpr NamedKey FunctionKey(int n) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1);
}

/// A byte of input that is not part of any UTF-8 character.
struct InvalidByte {
  std::uint8_t value = 0;
  friend bool operator==(const InvalidByte&, const InvalidByte&) = default;
};

/// A well-formed escape sequence that names no key (a mouse or focus report, say): all its bytes, from
/// its ESC on.
struct UnknownSequence {
  std::string bytes;
  friend bool operator==(const UnknownSequence&, const UnknownSequence&) = default;
};

/// One key press. A character is the Unicode code point typed (never a C0 control or DEL: those are
/// Ctrl with a character, or a named key); Shift is part of the character, not a modifier of it.
struct Key {
  using Base = std::variant<char32_t, NamedKey, InvalidByte, UnknownSequence>;

  Modifiers modifiers = Modifiers::kNone;
  Base base;

  friend bool operator==(const Key&, const Key&) = default;
};

/// The name an application sees for `key`: the modifiers first, always in the order
/// "alt+ctrl+shift+meta+", then the base: a character as itself in UTF-8 ("q", "Q", "ñ"); a named key as
/// "enter", "tab", "backspace", "esc", "up", "down", "right", "left", "begin", "home", "end", "pgup",
/// "pgdown", "insert", "delete", "f1" ... "f20"; an invalid byte as "\xHH" (four ASCII characters); an
/// unknown sequence as "unknown:" and the bytes after its ESC, bytes outside printable ASCII as "\xHH".
/// So Ctrl+C is "ctrl+c", Alt+q "alt+q", Shift+Up "shift+up", Alt with Ctrl+Q "alt+ctrl+q".
std::string KeyName(const Key& key);

}  // namespace ui
