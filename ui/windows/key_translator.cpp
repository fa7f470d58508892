#include "ui/windows/key_translator.h"

#include <array>
#include <optional>
#include <string_view>

#include "ui/keys.h"
#include "ui/utf8.h"

namespace ui::windows {
namespace {

// Virtual key codes (the values of the Windows API).
enum VirtualKey : std::uint16_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkClear = 0x0c,
  kVkReturn = 0x0d,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkCapital = 0x14,
  kVkEscape = 0x1b,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2d,
  kVkDelete = 0x2e,
  kVk0 = 0x30,
  kVk2 = 0x32,
  kVk9 = 0x39,
  kVkA = 0x41,
  kVkZ = 0x5a,
  kVkLeftWin = 0x5b,
  kVkRightWin = 0x5c,
  kVkF1 = 0x70,
  kVkF20 = 0x83,
  kVkNumLock = 0x90,
  kVkScrollLock = 0x91,
  kVkLeftShift = 0xa0,
  kVkRightMenu = 0xa5,
};

constexpr char32_t kReplacement = U'\uFFFD';

// Modifier bits as VT terminals encode them in a sequence's parameter (the parameter is 1 + bits).
constexpr unsigned kShiftBit = 1;
constexpr unsigned kAltBit = 2;
constexpr unsigned kCtrlBit = 4;

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  unsigned Bits(bool withShift) const {
    return (withShift && shift ? kShiftBit : 0U) | (alt ? kAltBit : 0U) | (ctrl ? kCtrlBit : 0U);
  }
};

Modifiers ModifiersOf(std::uint32_t state) {
  return {.shift = (state & kShiftPressed) != 0,
          .alt = (state & (kLeftAltPressed | kRightAltPressed)) != 0,
          .ctrl = (state & (kLeftCtrlPressed | kRightCtrlPressed)) != 0};
}

bool IsModifierKey(std::uint16_t vk) {
  switch (vk) {
    case kVkShift:
    case kVkControl:
    case kVkMenu:
    case kVkCapital:
    case kVkLeftWin:
    case kVkRightWin:
    case kVkNumLock:
    case kVkScrollLock:
      return true;
    default:
      return vk >= kVkLeftShift && vk <= kVkRightMenu;
  }
}

bool IsPrintable(char32_t cp) { return cp >= 0x20 && cp != 0x7f && (cp < 0x80 || cp > 0x9f); }

/// A key that VT terminals send as a control sequence: "CSI final", "SS3 final" or "CSI number ~".
struct SequenceKey {
  std::uint16_t vk;
  char final;      ///< 0 for a "CSI number ~" key
  int number = 0;  ///< the number of a "CSI number ~" key
  bool ss3 = false;
};

constexpr std::array kSequenceKeys{
    SequenceKey{kVkUp, 'A'},
    SequenceKey{kVkDown, 'B'},
    SequenceKey{kVkRight, 'C'},
    SequenceKey{kVkLeft, 'D'},
    SequenceKey{kVkClear, 'E'},
    SequenceKey{kVkEnd, 'F'},
    SequenceKey{kVkHome, 'H'},
    SequenceKey{kVkInsert, 0, 2},
    SequenceKey{kVkDelete, 0, 3},
    SequenceKey{kVkPrior, 0, 5},
    SequenceKey{kVkNext, 0, 6},
    SequenceKey{kVkF1, 'P', 0, true},
    SequenceKey{kVkF1 + 1, 'Q', 0, true},
    SequenceKey{kVkF1 + 2, 'R', 0, true},
    SequenceKey{kVkF1 + 3, 'S', 0, true},
};

// "CSI number ~" of F5 ... F20, as VT220 and xterm send them.
constexpr std::array<int, kVkF20 - kVkF1 - 3> kFunctionKeyNumbers{15, 17, 18, 19, 20, 21, 23, 24,
                                                                    25, 26, 28, 29, 31, 32, 33, 34};

std::optional<SequenceKey> FindSequenceKey(std::uint16_t vk) {
  for (const SequenceKey& key : kSequenceKeys) {
    if (key.vk == vk) return key;
  }
  if (vk > kVkF1 + 3 && vk <= kVkF20) {
    return SequenceKey{vk, 0, kFunctionKeyNumbers[static_cast<std::size_t>(vk - kVkF1 - 4)]};
  }
  return std::nullopt;
}

std::string ControlSequence(const SequenceKey& key, unsigned bits) {
  std::string sequence(bits == 0 && key.ss3 ? "\x1bO" : "\x1b[");
  if (key.number != 0) {
    sequence.append(std::to_string(key.number));
  } else if (bits != 0) {
    sequence.push_back('1');
  }
  if (bits != 0) sequence.append(";").append(std::to_string(1 + bits));
  sequence.push_back(key.number != 0 ? '~' : key.final);
  return sequence;
}

/// The bytes of the keys that VT terminals send as control characters.
std::optional<std::string> ControlKey(std::uint16_t vk, const Modifiers& mods) {
  std::string_view sent;
  switch (vk) {
    case kVkReturn:
      sent = "\r";
      break;
    case kVkTab:
      sent = mods.shift ? "\x1b[Z" : "\t";
      break;
    case kVkBack:
      sent = mods.ctrl ? "\x08" : "\x7f";
      break;
    case kVkEscape:
      sent = "\x1b";
      break;
    default:
      return std::nullopt;
  }
  std::string bytes(mods.alt ? 1 : 0, '\x1b');
  bytes.append(sent);
  return bytes;
}

/// "CSI code ; parameter u": a character with modifiers that no control character expresses.
std::string CodepointSequence(char32_t cp, unsigned bits) {
  std::string sequence("\x1b[");
  sequence.append(std::to_string(static_cast<std::uint32_t>(cp))).append(";").append(std::to_string(1 + bits));
  sequence.push_back('u');
  return sequence;
}

/// The bytes of a character key; `cp` is what the layout produced (0 if nothing).
std::string CharacterKey(std::uint16_t vk, char32_t cp, Modifiers mods) {
  // Windows types AltGr as Ctrl+Alt: when that produced a character, the character is the key.
  if (mods.ctrl && mods.alt && IsPrintable(cp)) mods.ctrl = mods.alt = false;
  const bool letterKey = vk >= kVkA && vk <= kVkZ;
  std::string bytes;
  if (mods.ctrl) {
    if (letterKey) {
      bytes += static_cast<char>(vk - kVkA + 1);
    } else if (cp > 0 && cp < 0x20) {
      bytes += static_cast<char>(cp);
    } else if (vk == kVkSpace || vk == kVk2) {
      bytes += '\0';  // Ctrl+Space and Ctrl+2 send NUL, "ctrl+@"
    } else if (IsPrintable(cp)) {
      return CodepointSequence(cp, mods.Bits(false));
    } else if (vk >= kVk0 && vk <= kVk9) {
      return CodepointSequence(vk, mods.Bits(false));
    } else {
      return {};
    }
  } else if (cp != 0) {
    AppendUtf8(bytes, cp);
  } else if (letterKey) {
    // No character from the layout (an Alt combination some layouts leave empty): name the letter.
    bytes += static_cast<char>((mods.shift ? 'A' : 'a') + (vk - kVkA));
  } else {
    return {};
  }
  if (mods.alt) bytes.insert(0, 1, '\x1b');
  return bytes;
}

/// Alt held while typing a code on the numeric keypad delivers its character when Alt is released.
bool IsAltCode(const ConsoleKeyEvent& event) {
  return !event.keyDown && event.virtualKeyCode == kVkMenu && event.unicodeChar != 0;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

}  // namespace

std::vector<char32_t> ConsoleKeyTranslator::TakeCodePoints(char16_t unit) {
  std::vector<char32_t> completed;
  if (highSurrogate_ != 0 && !IsLowSurrogate(unit)) completed.push_back(kReplacement);
  if (IsHighSurrogate(unit)) {
    highSurrogate_ = unit;
    return completed;
  }
  if (IsLowSurrogate(unit)) {
    completed.push_back(highSurrogate_ == 0
                            ? kReplacement
                            : 0x10000 + ((char32_t{highSurrogate_} - 0xd800) << 10) + (unit - 0xdc00));
  } else {
    completed.push_back(unit);
  }
  highSurrogate_ = 0;
  return completed;
}

std::vector<std::string> ConsoleKeyTranslator::Names(const ConsoleKeyEvent& event) {
  const bool altCode = IsAltCode(event);
  if ((!event.keyDown && !altCode) || (IsModifierKey(event.virtualKeyCode) && !altCode)) return {};

  std::vector<std::string> once;
  const Modifiers mods = altCode ? Modifiers{} : ModifiersOf(event.controlKeyState);
  const std::uint16_t vk = altCode ? 0 : event.virtualKeyCode;
  if (const auto key = FindSequenceKey(vk)) {
    once = DecodeKeys(ControlSequence(*key, mods.Bits(true)));
  } else if (const auto bytes = ControlKey(vk, mods)) {
    once = DecodeKeys(*bytes);
  } else if (event.unicodeChar == 0) {
    once = DecodeKeys(CharacterKey(vk, 0, mods));
  } else {
    for (const char32_t cp : TakeCodePoints(event.unicodeChar)) {
      for (std::string& name : DecodeKeys(CharacterKey(vk, cp, mods))) once.push_back(std::move(name));
    }
  }

  // A repeat count of 0 comes only from programs that write records; the key still went down once.
  const std::uint16_t repeats = event.repeatCount == 0 ? 1 : event.repeatCount;
  std::vector<std::string> names;
  names.reserve(once.size() * repeats);
  for (std::uint16_t i = 0; i < repeats; ++i) names.insert(names.end(), once.begin(), once.end());
  return names;
}

void ConsoleKeyTranslator::AppendText(const ConsoleKeyEvent& event, std::string& bytes) {
  if ((!event.keyDown && !IsAltCode(event)) || event.unicodeChar == 0) return;
  std::string once;
  for (const char32_t cp : TakeCodePoints(event.unicodeChar)) AppendUtf8(once, cp);
  const std::uint16_t repeats = event.repeatCount == 0 ? 1 : event.repeatCount;
  for (std::uint16_t i = 0; i < repeats; ++i) bytes += once;
}

}  // namespace ui::windows
