#include "ui/platform/windows/key_translator.h"

#include <array>
#include <optional>

#include "ui/text/keys.h"
#include "ui/text/utf8.h"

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
constexpr Modifiers kNoModifiers = Modifiers::kNone;
constexpr Modifiers kShift = Modifiers::kShift;
constexpr Modifiers kAlt = Modifiers::kAlt;
constexpr Modifiers kCtrl = Modifiers::kCtrl;

Modifiers ModifiersOf(std::uint32_t state) {
  Modifiers held = kNoModifiers;
  if ((state & kShiftPressed) != 0) held |= kShift;
  if ((state & (kLeftAltPressed | kRightAltPressed)) != 0) held |= kAlt;
  if ((state & (kLeftCtrlPressed | kRightCtrlPressed)) != 0) held |= kCtrl;
  return held;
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

/// Keys that have a name and take every modifier held with them, as the arrows do.
struct NamedVirtualKey {
  std::uint16_t vk;
  NamedKey key;
};

constexpr std::array kNamedVirtualKeys{
    NamedVirtualKey{kVkUp, NamedKey::kUp},         NamedVirtualKey{kVkDown, NamedKey::kDown},
    NamedVirtualKey{kVkRight, NamedKey::kRight},   NamedVirtualKey{kVkLeft, NamedKey::kLeft},
    NamedVirtualKey{kVkClear, NamedKey::kBegin},   NamedVirtualKey{kVkEnd, NamedKey::kEnd},
    NamedVirtualKey{kVkHome, NamedKey::kHome},     NamedVirtualKey{kVkInsert, NamedKey::kInsert},
    NamedVirtualKey{kVkDelete, NamedKey::kDelete}, NamedVirtualKey{kVkPrior, NamedKey::kPgUp},
    NamedVirtualKey{kVkNext, NamedKey::kPgDown},
};

std::optional<NamedKey> FindNamedKey(std::uint16_t vk) {
  for (const NamedVirtualKey& named : kNamedVirtualKeys) {
    if (named.vk == vk) return named.key;
  }
  if (vk >= kVkF1 && vk <= kVkF20) return FunctionKey(vk - kVkF1 + 1);
  return std::nullopt;
}

/// The keys that a terminal sends as control characters, with what of `held` those characters can
/// carry: Alt always (as an ESC before them), Shift only on Tab, Ctrl only on Backspace (as Ctrl+H).
std::optional<Key> ControlKey(std::uint16_t vk, Modifiers held) {
  const Modifiers alt = Has(held, kAlt) ? kAlt : kNoModifiers;
  switch (vk) {
    case kVkReturn:
      return Key{alt, NamedKey::kEnter};
    case kVkTab:
      return Key{alt | (Has(held, kShift) ? kShift : kNoModifiers), NamedKey::kTab};
    case kVkBack:
      return Has(held, kCtrl) ? Key{alt | kCtrl, U'h'} : Key{alt, NamedKey::kBackspace};
    case kVkEscape:
      return Key{alt, NamedKey::kEsc};
    default:
      return std::nullopt;
  }
}

/// The key of a character key; `cp` is what the layout produced (0 if nothing). Shift is in the
/// character, so it is never a modifier here; Ctrl is one only where no control character carries it.
std::optional<Key> CharacterKey(std::uint16_t vk, char32_t cp, Modifiers held) {
  // Windows types AltGr as Ctrl+Alt: when that produced a character, the character is the key.
  if (Has(held, kCtrl | kAlt) && IsPrintable(cp)) held = Without(held, kCtrl | kAlt);
  const Modifiers alt = Has(held, kAlt) ? kAlt : kNoModifiers;
  const bool letterKey = vk >= kVkA && vk <= kVkZ;
  std::optional<Key> key;
  if (Has(held, kCtrl)) {
    if (letterKey) {
      key = ControlCharacterKey(vk - kVkA + 1);
    } else if (cp > 0 && cp < 0x20) {
      key = ControlCharacterKey(cp);
    } else if (vk == kVkSpace || vk == kVk2) {
      key = ControlCharacterKey(0);  // Ctrl+Space and Ctrl+2 type NUL, "ctrl+@"
    } else if (IsPrintable(cp)) {
      key = Key{kCtrl, cp};
    } else if (vk >= kVk0 && vk <= kVk9) {
      key = Key{kCtrl, char32_t{vk}};
    }
  } else if (cp != 0) {
    key = cp < 0x20 || cp == 0x7f ? ControlCharacterKey(cp) : Key{kNoModifiers, cp};
  } else if (letterKey) {
    // No character from the layout (an Alt combination some layouts leave empty): name the letter.
    key = Key{kNoModifiers, static_cast<char32_t>((Has(held, kShift) ? U'A' : U'a') + (vk - kVkA))};
  }
  if (key) key->modifiers |= alt;
  return key;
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

std::vector<Key> ConsoleKeyTranslator::Keys(const ConsoleKeyEvent& event) {
  const bool altCode = IsAltCode(event);
  if ((!event.keyDown && !altCode) || (IsModifierKey(event.virtualKeyCode) && !altCode)) return {};

  std::vector<Key> once;
  const Modifiers held = altCode ? kNoModifiers : ModifiersOf(event.controlKeyState);
  const std::uint16_t vk = altCode ? 0 : event.virtualKeyCode;
  if (const auto named = FindNamedKey(vk)) {
    once.push_back(Key{held, *named});
  } else if (auto control = ControlKey(vk, held)) {
    once.push_back(std::move(*control));
  } else if (event.unicodeChar == 0) {
    if (auto key = CharacterKey(vk, 0, held)) once.push_back(std::move(*key));
  } else {
    for (const char32_t cp : TakeCodePoints(event.unicodeChar)) {
      if (auto key = CharacterKey(vk, cp, held)) once.push_back(std::move(*key));
    }
  }

  // A repeat count of 0 comes only from programs that write records; the key still went down once.
  const std::uint16_t repeats = event.repeatCount == 0 ? 1 : event.repeatCount;
  std::vector<Key> keys;
  keys.reserve(once.size() * repeats);
  for (std::uint16_t i = 0; i < repeats; ++i) keys.insert(keys.end(), once.begin(), once.end());
  return keys;
}

void ConsoleKeyTranslator::AppendText(const ConsoleKeyEvent& event, std::string& bytes) {
  if ((!event.keyDown && !IsAltCode(event)) || event.unicodeChar == 0) return;
  std::string once;
  for (const char32_t cp : TakeCodePoints(event.unicodeChar)) AppendUtf8(once, cp);
  const std::uint16_t repeats = event.repeatCount == 0 ? 1 : event.repeatCount;
  for (std::uint16_t i = 0; i < repeats; ++i) bytes += once;
}

}  // namespace ui::windows
