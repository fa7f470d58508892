#pragma once
// Console input records as the loop sees them: key names and terminal sizes.

#include <windows.h>

#include "ui/platform/backend.h"
#include "ui/platform/windows/key_translator.h"

namespace ui::windows {

/// The fields of a key event record that name the key.
ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record);

/// Delivers what one console input record means to `sink`: its key names, or the screen buffer's new
/// size. Other records (mouse, focus, menu) mean nothing to this program.
void DeliverRecord(const INPUT_RECORD& record, ConsoleKeyTranslator& keys, EventSink& sink);

}  // namespace ui::windows
