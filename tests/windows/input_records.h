#pragma once
// Console input records as a console delivers them, for tests of the backend's pieces.

#include <windows.h>

namespace ui::windows::input_records {

/// A key event: pressed (`down`) or released, virtual key code `vk`, character `ch`, modifier `state`
/// and `repeat` count.
inline INPUT_RECORD Key(bool down, WORD vk, wchar_t ch, DWORD state = 0, WORD repeat = 1) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = vk;
  record.Event.KeyEvent.uChar.UnicodeChar = ch;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

/// A change of the screen buffer's size to `columns` x `rows` cells.
inline INPUT_RECORD BufferSize(SHORT columns, SHORT rows) {
  INPUT_RECORD record{};
  record.EventType = WINDOW_BUFFER_SIZE_EVENT;
  record.Event.WindowBufferSizeEvent.dwSize = COORD{columns, rows};
  return record;
}

}  // namespace ui::windows::input_records
