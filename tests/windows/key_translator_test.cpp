/*
 * Checks the translation of console key events into Key values and into UTF-8 text. Down and Up
 * build the events; ExpectNames passes those of a row through one ConsoleKeyTranslator and
 * compares the KeyName of each key that comes out. Another test holds the keys against what
 * DecodeKeys makes of a terminal's bytes, and the last one follows AppendText, the route to plain
 * text. A translator remembers the first half of a surrogate pair between events, so each row gets
 * a new one.
 */
#include "ui/platform/windows/key_translator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/key.h"
#include "ui/text/keys.h"

namespace ui {
// Keys print by name where a comparison fails.
void PrintTo(const Key& key, std::ostream* out) { *out << KeyName(key); }
}  // namespace ui

namespace ui::windows {
namespace {

// Virtual key codes of the keys below (Windows API values).
constexpr std::uint16_t kBack = 0x08, kTab = 0x09, kClear = 0x0c, kReturn = 0x0d, kShiftKey = 0x10,
                        kControlKey = 0x11, kMenu = 0x12, kCapital = 0x14, kEscape = 0x1b, kSpace = 0x20,
                        kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26,
                        kRight = 0x27, kDown = 0x28, kInsert = 0x2d, kDelete = 0x2e, kF1 = 0x70, kF5 = 0x74,
                        kF12 = 0x7b, kF20 = 0x83, kLeftShift = 0xa0, kRightMenu = 0xa5, kOem1 = 0xba,
                        kOem4 = 0xdb;
constexpr std::uint32_t kLeftAlt = kLeftAltPressed, kRightAlt = kRightAltPressed,
                        kLeftCtrl = kLeftCtrlPressed, kRightCtrl = kRightCtrlPressed, kShift = kShiftPressed;

// Key code and character are given separately because the layout decides the character: the same
// key can carry a letter, a control character, or 0 where the layout has nothing for it.
ConsoleKeyEvent Down(std::uint16_t vk, char16_t ch, std::uint32_t state = 0, std::uint16_t repeat = 1) {
  return {.keyDown = true, .repeatCount = repeat, .virtualKeyCode = vk, .unicodeChar = ch,
          .controlKeyState = state};
}
// A release keeps its character, so the tests can show that it is ignored in spite of having one.
// The release of Alt after a keypad code is the case where the character counts.
ConsoleKeyEvent Up(std::uint16_t vk, char16_t ch, std::uint32_t state = 0) {
  ConsoleKeyEvent event = Down(vk, ch, state);
  event.keyDown = false;
  return event;
}
// Windows uses the codes of the ASCII capitals as the virtual key codes of the letters, so Q is
// 0x51 with or without Shift.
std::uint16_t Letter(char upper) { return static_cast<std::uint16_t>(upper); }

struct Case {
  std::string_view name;
  // Passed to one translator in this order, so a later event can complete an earlier one.
  std::vector<ConsoleKeyEvent> events;
  std::vector<std::string> keys;  ///< the names of all events, in order
};

void ExpectNames(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new translator per row keeps a half-finished surrogate pair from spilling into the next
    // one.
    ConsoleKeyTranslator translator;
    std::vector<std::string> keys;
    for (const ConsoleKeyEvent& event : c.events) {
      // One event can give no key, one or several, so the names of all events are gathered in a
      // single list before the comparison.
      for (const Key& key : translator.Keys(event)) keys.push_back(KeyName(key));
    }
    EXPECT_EQ(keys, c.keys);
  }
}

// The character decides when there is one: Q with 0x11 is ctrl+q, and Shift adds nothing because
// the control character is the same. With Ctrl held and character 0 the key code steps in, so X
// gives ctrl+x. Ctrl+[ carries 0x1b and cannot be told from Esc.
TEST(ConsoleKeyNames, KeysTheDashboardReactsTo) {
  ExpectNames({
      {"q", {Down(Letter('Q'), u'q')}, {"q"}},
      {"s", {Down(Letter('S'), u's')}, {"s"}},
      {"v", {Down(Letter('V'), u'v')}, {"v"}},
      {"Esc", {Down(kEscape, 0x1b)}, {"esc"}},
      {"Ctrl+[ on a US layout", {Down(kOem4, 0x1b, kLeftCtrl)}, {"esc"}},
      {"Ctrl+[ with the right Ctrl", {Down(kOem4, 0x1b, kRightCtrl)}, {"esc"}},
      {"Shift+q", {Down(Letter('Q'), u'Q', kShift)}, {"Q"}},
      {"q with Caps Lock", {Down(Letter('Q'), u'Q', kCapsLockOn)}, {"Q"}},
      {"left Alt+q", {Down(Letter('Q'), u'q', kLeftAlt)}, {"alt+q"}},
      {"right Alt+q without Ctrl", {Down(Letter('Q'), u'q', kRightAlt)}, {"alt+q"}},
      {"Alt+Esc", {Down(kEscape, 0x1b, kLeftAlt)}, {"alt+esc"}},
      {"Ctrl+Q", {Down(Letter('Q'), 0x11, kLeftCtrl)}, {"ctrl+q"}},
      {"Ctrl+S", {Down(Letter('S'), 0x13, kRightCtrl)}, {"ctrl+s"}},
      {"Ctrl+V", {Down(Letter('V'), 0x16, kLeftCtrl)}, {"ctrl+v"}},
      {"Ctrl+C arrives as a key", {Down(Letter('C'), 0x03, kLeftCtrl)}, {"ctrl+c"}},
      {"Ctrl+Shift+Q", {Down(Letter('Q'), 0x11, kLeftCtrl | kShift)}, {"ctrl+q"}},
      {"Ctrl+letter that the layout leaves empty", {Down(Letter('X'), 0, kLeftCtrl)}, {"ctrl+x"}},
  });
}

// Modifier keys arrive as presses with character 0, just as arrow keys do, so they have to be told
// apart by key code. The last row has four events, of which only the press of Q gives a name.
TEST(ConsoleKeyNames, NothingForReleasesAndLoneModifiers) {
  ExpectNames({
      {"release of q", {Up(Letter('Q'), u'q')}, {}},
      {"Shift alone", {Down(kShiftKey, 0, kShift)}, {}},
      {"left Shift by its own code", {Down(kLeftShift, 0, kShift)}, {}},
      {"Ctrl alone", {Down(kControlKey, 0, kLeftCtrl)}, {}},
      {"Alt alone", {Down(kMenu, 0, kLeftAlt)}, {}},
      {"right Alt alone", {Down(kRightMenu, 0, kRightAlt)}, {}},
      {"Caps Lock", {Down(kCapital, 0, kCapsLockOn)}, {}},
      {"a press of Shift+q in full",
       {Down(kShiftKey, 0, kShift), Down(Letter('Q'), u'Q', kShift), Up(Letter('Q'), u'Q', kShift),
        Up(kShiftKey, 0)},
       {"Q"}},
  });
}

// A count of 3 stands for three presses in one event. Count 0 is taken as 1, since otherwise a
// written record with that count would lose its key.
TEST(ConsoleKeyNames, RepeatCountGivesOneNamePerRepeat) {
  ExpectNames({
      {"s held for three repeats", {Down(Letter('S'), u's', 0, 3)}, {"s", "s", "s"}},
      {"up held for two repeats", {Down(kUp, 0, 0, 2)}, {"up", "up"}},
      {"a written record with count 0 still went down", {Down(Letter('Q'), u'q', 0, 0)}, {"q"}},
  });
}

// Names follow what a terminal would send, not the modifiers alone. Ctrl+Enter is therefore plain
// enter although its character is a line feed, and Ctrl+Backspace is ctrl+h while the 0x08 of
// plain Backspace gives backspace. Where several modifiers show, their order is alt, ctrl, shift,
// whichever side of the keyboard they come from.
TEST(ConsoleKeyNames, NamedKeysHaveTheTerminalNames) {
  ExpectNames({
      {"Enter", {Down(kReturn, u'\r')}, {"enter"}},
      {"Ctrl+Enter", {Down(kReturn, u'\n', kLeftCtrl)}, {"enter"}},
      {"Alt+Enter", {Down(kReturn, u'\r', kLeftAlt)}, {"alt+enter"}},
      {"Tab", {Down(kTab, u'\t')}, {"tab"}},
      {"Shift+Tab", {Down(kTab, u'\t', kShift)}, {"shift+tab"}},
      {"Backspace", {Down(kBack, 0x08)}, {"backspace"}},
      {"Ctrl+Backspace", {Down(kBack, 0x7f, kLeftCtrl)}, {"ctrl+h"}},
      {"Up", {Down(kUp, 0)}, {"up"}},
      {"Down", {Down(kDown, 0)}, {"down"}},
      {"Left", {Down(kLeft, 0)}, {"left"}},
      {"Right", {Down(kRight, 0)}, {"right"}},
      {"Home", {Down(kHome, 0)}, {"home"}},
      {"End", {Down(kEnd, 0)}, {"end"}},
      {"Page Up", {Down(kPrior, 0)}, {"pgup"}},
      {"Page Down", {Down(kNext, 0)}, {"pgdown"}},
      {"Insert", {Down(kInsert, 0)}, {"insert"}},
      {"Delete", {Down(kDelete, 0)}, {"delete"}},
      {"keypad 5 without Num Lock", {Down(kClear, 0)}, {"begin"}},
      {"F1", {Down(kF1, 0)}, {"f1"}},
      {"F5", {Down(kF5, 0)}, {"f5"}},
      {"F12", {Down(kF12, 0)}, {"f12"}},
      {"F20", {Down(kF20, 0)}, {"f20"}},
      {"Ctrl+Up", {Down(kUp, 0, kLeftCtrl)}, {"ctrl+up"}},
      {"Alt+Shift+Left", {Down(kLeft, 0, kLeftAlt | kShift)}, {"alt+shift+left"}},
      {"Ctrl+Shift+End", {Down(kEnd, 0, kRightCtrl | kShift)}, {"ctrl+shift+end"}},
      {"Ctrl+Alt+Shift+Home", {Down(kHome, 0, kLeftCtrl | kRightAlt | kShift)}, {"alt+ctrl+shift+home"}},
      {"Ctrl+Alt+Backspace", {Down(kBack, 0x7f, kLeftCtrl | kLeftAlt)}, {"alt+ctrl+h"}},
      {"Shift+F1", {Down(kF1, 0, kShift)}, {"shift+f1"}},
      {"Ctrl+F12", {Down(kF12, 0, kLeftCtrl)}, {"ctrl+f12"}},
      {"Alt+Delete", {Down(kDelete, 0, kLeftAlt)}, {"alt+delete"}},
      {"Num Lock state changes nothing", {Down(kUp, 0, kNumLockOn | kEnhancedKey)}, {"up"}},
  });
}

// AltGr is reported as right Alt with left Ctrl. If such a press carries a character, that
// character is the key and the modifiers are dropped: Q with '@' gives "@". With character 0 the
// same two modifiers are kept and the letter comes from the key code, which gives alt+ctrl+q.
TEST(ConsoleKeyNames, CharactersAreWhatTheLayoutProduced) {
  // For the surrogate pair, 0xd83d and 0xde00 combine to 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600.
  // The repeat count of the second half applies to the whole character. A half without its partner
  // becomes U+FFFD, and the letter that follows a lone first half is not lost.
  ExpectNames({
      {"space", {Down(kSpace, u' ')}, {" "}},
      {"Ctrl+Space", {Down(kSpace, u' ', kLeftCtrl)}, {"ctrl+@"}},
      {"Ctrl+1 that the layout leaves empty", {Down(0x31, 0, kLeftCtrl)}, {"ctrl+1"}},
      {"n with tilde on a Spanish layout", {Down(kOem1, u'ñ')}, {"ñ"}},
      {"AltGr+q on a German layout", {Down(Letter('Q'), u'@', kRightAlt | kLeftCtrl)}, {"@"}},
      {"AltGr+e gives the euro sign", {Down(Letter('E'), u'€', kRightAlt | kLeftCtrl)}, {"€"}},
      {"Ctrl+Alt+q that produces nothing is both, alt first", {Down(Letter('Q'), 0, kLeftAlt | kLeftCtrl)},
       {"alt+ctrl+q"}},
      {"Alt+q that the layout leaves empty", {Down(Letter('Q'), 0, kLeftAlt)}, {"alt+q"}},
      {"pasted text without key codes", {Down(0, u'q'), Up(0, u'q'), Down(0, u's'), Up(0, u's')}, {"q", "s"}},
      {"Alt+keypad code, delivered when Alt is released", {Down(kMenu, 0, kLeftAlt), Up(kMenu, u'é')}, {"é"}},
      {"a surrogate pair in two events", {Down(0, 0xd83d), Down(0, 0xde00)}, {"\U0001F600"}},
      {"a surrogate pair held down", {Down(0, 0xd83d), Down(0, 0xde00, 0, 2)}, {"\U0001F600", "\U0001F600"}},
      {"a second half alone", {Down(0, 0xde00)}, {"\uFFFD"}},
      {"a first half followed by a letter", {Down(0, 0xd83d), Down(Letter('A'), u'a')}, {"\uFFFD", "a"}},
  });
}

// A press gives the same key value as the bytes a terminal sends for it, modifiers included.
TEST(ConsoleKeys, SameValuesAsATerminalsBytes) {
  struct ValueCase {
    std::string_view name;
    ConsoleKeyEvent event;
    std::string_view terminalBytes;
  };
  // The number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4: Shift+Up has 2,
  // Ctrl+Alt+Shift+Home has 1 + 1 + 2 + 4 = 8. In "\x1b[59;5u", 59 is the code of ';' and 5 is
  // Ctrl. The NUL for Ctrl+Space needs an explicit length, because a view made from the bare
  // literal would end before it.
  const std::vector<ValueCase> cases = {
      {"q", Down(Letter('Q'), u'q'), "q"},
      {"Shift+q", Down(Letter('Q'), u'Q', kShift), "Q"},
      {"Ctrl+C", Down(Letter('C'), 0x03, kLeftCtrl), "\x03"},
      {"Alt+q", Down(Letter('Q'), u'q', kLeftAlt), "\x1bq"},
      {"Esc", Down(kEscape, 0x1b), "\x1b"},
      {"Shift+Up", Down(kUp, 0, kShift), "\x1b[1;2A"},
      {"Ctrl+Alt+Shift+Home", Down(kHome, 0, kLeftCtrl | kRightAlt | kShift), "\x1b[1;8H"},
      {"F20", Down(kF20, 0), "\x1b[34~"},
      {"Shift+Tab", Down(kTab, u'\t', kShift), "\x1b[Z"},
      {"Ctrl+Backspace", Down(kBack, 0x7f, kLeftCtrl), "\x08"},
      {"Ctrl+Space", Down(kSpace, u' ', kLeftCtrl), std::string_view("\0", 1)},
      {"n with tilde", Down(kOem1, u'\u00f1'), "\xc3\xb1"},
      {"Ctrl with a character no control character carries", Down(kOem1, u';', kLeftCtrl), "\x1b[59;5u"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleKeyTranslator translator;
    // Compares the key values themselves, so a difference that two equal names would hide still
    // fails. The whole lists are compared, so an extra key fails too.
    EXPECT_EQ(translator.Keys(c.event), DecodeKeys(c.terminalBytes));
  }
}

TEST(ConsoleKeyText, TypedCharactersBecomeUtf8) {
  struct TextCase {
    std::string_view name;
    std::vector<ConsoleKeyEvent> events;
    std::string bytes;
  };
  // Keys without a character, such as Up, give no bytes here although Keys has a name for them.
  // Modifiers add nothing either: Ctrl+C is just its byte 0x03. The lone half gives the three
  // bytes of U+FFFD, EF BF BD, and then the x that revealed that its partner was missing.
  const std::vector<TextCase> cases = {
      {"letters, releases skipped", {Down(Letter('Q'), u'q'), Up(Letter('Q'), u'q'), Down(Letter('S'), u's')}, "qs"},
      {"an escape sequence of a virtual-terminal console",
       {Down(0, 0x1b), Down(0, u'['), Down(0, u'A')}, "\x1b[A"},
      {"control characters", {Down(Letter('C'), 0x03, kLeftCtrl), Down(kReturn, u'\r')}, "\x03\r"},
      {"key codes without characters give nothing", {Down(kUp, 0), Down(kShiftKey, 0, kShift)}, ""},
      {"repeats", {Down(Letter('S'), u's', 0, 3)}, "sss"},
      {"a written record with count 0 types once", {Down(Letter('Q'), u'q', 0, 0)}, "q"},
      {"two- and three-byte characters", {Down(kOem1, u'ñ'), Down(0, u'€')}, "\xc3\xb1\xe2\x82\xac"},
      {"a surrogate pair", {Down(0, 0xd83d), Down(0, 0xde00)}, "\xf0\x9f\x98\x80"},
      {"a lone half", {Down(0, 0xd83d), Down(0, u'x')}, "\xef\xbf\xbdx"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleKeyTranslator translator;
    std::string bytes;
    // The text is appended, so `bytes` gathers the output of all events, while the translator
    // holds back a first surrogate half until the next event settles what it becomes.
    for (const ConsoleKeyEvent& event : c.events) translator.AppendText(event, bytes);
    EXPECT_EQ(bytes, c.bytes);
  }
}

}  // namespace
}  // namespace ui::windows
