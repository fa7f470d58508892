#pragma once
// Console key events turned into keys. A Windows console reports each key press as a record with a
// virtual key code, the character the keyboard layout produced and the state of the modifier keys; a
// table maps the codes of named keys to ui::NamedKey, and characters are the layout's, so a key is the
// same value, with the same name, as the same press on a POSIX terminal.
//
// Pure: the fields are copied out of the system's records by the Windows shell, so the translation
// builds and is tested everywhere.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/text/key.h"

namespace ui::windows {

/// Bits of a console key event's control key state (the values of the Windows API).
enum ControlKeyState : std::uint32_t {
  kRightAltPressed = 0x0001,
  kLeftAltPressed = 0x0002,
  kRightCtrlPressed = 0x0004,
  kLeftCtrlPressed = 0x0008,
  kShiftPressed = 0x0010,
  kNumLockOn = 0x0020,
  kScrollLockOn = 0x0040,
  kCapsLockOn = 0x0080,
  kEnhancedKey = 0x0100,
};

/// One console key event: the fields of KEY_EVENT_RECORD that name the key.
struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t repeatCount = 1;     ///< presses this event stands for (auto-repeat)
  std::uint16_t virtualKeyCode = 0;  ///< VK_* code; 0 for characters typed without a key (pastes, IMEs)
  char16_t unicodeChar = 0;          ///< UTF-16 code unit the layout produced; 0 if none
  std::uint32_t controlKeyState = 0;
};

/// Translates console key events; keeps the first half of a surrogate pair until its second half arrives.
class ConsoleKeyTranslator {
 public:
  /// The keys of one event, one per repeat: nothing for releases, for modifier keys alone and for the
  /// first half of a surrogate pair.
  std::vector<Key> Keys(const ConsoleKeyEvent& event);

  /// Appends the characters an event types, as UTF-8, one copy per repeat: the input of a console in
  /// virtual-terminal input mode, where named keys arrive as escape sequences of characters.
  void AppendText(const ConsoleKeyEvent& event, std::string& bytes);

 private:
  /// The code points that one UTF-16 unit completes: none for the first half of a surrogate pair, the
  /// whole character for its second half, and U+FFFD first for a half that lost its partner.
  std::vector<char32_t> TakeCodePoints(char16_t unit);

  char16_t highSurrogate_ = 0;
};

}  // namespace ui::windows
