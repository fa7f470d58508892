/*
 * Turns Windows console records into calls on an EventSink. Key records are copied into the
 * portable ConsoleKeyEvent and go through the caller's translator, which must stay the same object
 * from record to record because it may hold half a surrogate pair.
 */
#include "ui/platform/windows/records.h"

#include <string>
#include <utility>

namespace ui::windows {

static_assert(kRightAltPressed == RIGHT_ALT_PRESSED && kLeftAltPressed == LEFT_ALT_PRESSED &&
              kRightCtrlPressed == RIGHT_CTRL_PRESSED && kLeftCtrlPressed == LEFT_CTRL_PRESSED &&
              kShiftPressed == SHIFT_PRESSED && kNumLockOn == NUMLOCK_ON && kScrollLockOn == SCROLLLOCK_ON &&
              kCapsLockOn == CAPSLOCK_ON && kEnhancedKey == ENHANCED_KEY);

ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record) {
  return {.keyDown = record.bKeyDown != 0,
          .repeatCount = record.wRepeatCount,
          .virtualKeyCode = record.wVirtualKeyCode,
          .unicodeChar = static_cast<char16_t>(record.uChar.UnicodeChar),
          .controlKeyState = record.dwControlKeyState};
}

void DeliverRecord(const INPUT_RECORD& record, ConsoleKeyTranslator& keys, EventSink& sink) {
  switch (record.EventType) {
    case KEY_EVENT:
      // One record can give no key or several: a release usually gives none, a letter with repeat
      // count 3 calls sink.Key three times.
      for (Key& key : keys.Keys(KeyEventOf(record.Event.KeyEvent))) sink.Key(std::move(key));
      break;
    case WINDOW_BUFFER_SIZE_EVENT: {
      const COORD size = record.Event.WindowBufferSizeEvent.dwSize;
      sink.Resize(TerminalSize{size.X, size.Y});
      break;
    }
    default:
      break;
  }
}

}  // namespace ui::windows
