/*
 * Feeds hand-made console input records through DeliverRecord and a ConsoleKeyTranslator, and
 * compares the events that reach a RecordingSink with an expected list. A second table takes the
 * other path, where KeyEventOf and AppendText turn a key record into the characters it types. Each
 * case gets a translator of its own, so no half-finished input carries over to the next case.
 */
#include "ui/platform/windows/records.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/windows/input_records.h"
#include "tests/windows/recording_sink.h"

namespace ui::windows {
namespace {

using input_records::BufferSize;
using input_records::Key;
using recording::Event;
using recording::KeyEvent;
using recording::RecordingSink;
using recording::ResizeEvent;

// Carries a real button press, so an empty event list shows that the record is dropped for its
// type and not for being blank.
INPUT_RECORD Mouse() {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  return record;
}

INPUT_RECORD Focus() {
  INPUT_RECORD record{};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = TRUE;
  return record;
}

TEST(ConsoleRecords, BecomeKeysAndSizes) {
  struct Case {
    std::string_view name;
    std::vector<INPUT_RECORD> records;
    std::vector<Event> events;
  };
  // After the character, Key takes the control key state and then the repeat count: a count of 2
  // on s gives two events, while a count of 0 still gives one.
  const std::vector<Case> cases = {
      {"press and release of q", {Key(true, 'Q', L'q'), Key(false, 'Q', L'q')}, {KeyEvent{"q"}}},
      {"Shift+q", {Key(true, VK_SHIFT, 0, SHIFT_PRESSED), Key(true, 'Q', L'Q', SHIFT_PRESSED)}, {KeyEvent{"Q"}}},
      {"Ctrl+C", {Key(true, 'C', 0x03, LEFT_CTRL_PRESSED)}, {KeyEvent{"ctrl+c"}}},
      {"AltGr+q", {Key(true, 'Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED)}, {KeyEvent{"@"}}},
      {"Esc", {Key(true, VK_ESCAPE, 0x1b)}, {KeyEvent{"esc"}}},
      {"F1", {Key(true, VK_F1, 0)}, {KeyEvent{"f1"}}},
      {"auto-repeat of s", {Key(true, 'S', L's', 0, 2)}, {KeyEvent{"s"}, KeyEvent{"s"}}},
      {"a written record with a repeat count of 0", {Key(true, 'Q', L'q', 0, 0)}, {KeyEvent{"q"}}},
      {"a surrogate pair", {Key(true, 0, 0xd83d), Key(true, 0, 0xde00)}, {KeyEvent{"\U0001F600"}}},
      {"a screen buffer size", {BufferSize(120, 9001)}, {ResizeEvent{120, 9001}}},
      {"mouse and focus records", {Mouse(), Focus()}, {}},
      {"keys around a size change keep their order",
       {Key(true, 'Q', L'q'), BufferSize(80, 25), Key(true, 'S', L's')},
       {KeyEvent{"q"}, ResizeEvent{80, 25}, KeyEvent{"s"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    // One translator serves all records of a case because a character may span two of them: 0xd83d
    // and then 0xde00 become the single key U+1F600.
    ConsoleKeyTranslator keys;
    for (const INPUT_RECORD& record : c.records) DeliverRecord(record, keys, sink);
    // A count of 0 is met at once, so a missing event fails the comparison without first sitting
    // out the ten-second limit.
    EXPECT_EQ(sink.WaitFor(0), c.events);
  }
}

// Read as terminal bytes (standard input not a console), the records type their characters.
TEST(ConsoleRecords, TypeTheirCharacters) {
  struct Case {
    std::string_view name;
    INPUT_RECORD record;
    std::string typed;
  };
  const Case cases[] = {
      {"q", Key(true, 'Q', L'q'), "q"},
      {"auto-repeat of s", Key(true, 'S', L's', 0, 3), "sss"},
      {"a written record with a repeat count of 0 types once", Key(true, 'Q', L'q', 0, 0), "q"},
      {"a release types nothing", Key(false, 'Q', L'q'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleKeyTranslator keys;
    std::string typed;
    // AppendText adds to the string it is given, so a release shows as a string that stays empty.
    keys.AppendText(KeyEventOf(c.record.Event.KeyEvent), typed);
    EXPECT_EQ(typed, c.typed);
  }
}

}  // namespace
}  // namespace ui::windows
