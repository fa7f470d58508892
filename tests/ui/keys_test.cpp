/*
 * Checks how terminal input bytes become keys, from the pure decoding up to the timing of a lone
 * Esc. Table rows give bytes and the key names they must produce: whole strings go through
 * DecodeKeys, while KeyDecoder and KeyReader get theirs in steps, with what is still held checked
 * after each one. Nearly all comparisons go through KeyName, so a wrong name there fails decoder
 * tests too; the KeyName tests build their keys by hand to tell the two apart. The last tests drop
 * the tables' fixed pieces and require the same keys wherever the input is cut.
 */
#include "ui/text/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
namespace {

// Keys by name, as the application sees them.
using Keys = std::vector<std::string>;

// Keys with equal names are equal to these tests, whatever bytes they came from: CR, LF and the
// application-mode keypad's ESC O M all compare as "enter".
Keys Names(const std::vector<Key>& keys) {
  Keys names;
  for (const Key& key : keys) names.push_back(KeyName(key));
  return names;
}

// The views point at string literals, which outlive the table. Bytes that contain a NUL need an
// explicit length, as in the ctrl+space row: built from a plain literal, the view would stop at
// the NUL and be empty.
struct Case {
  std::string_view name;
  std::string_view bytes;
  Keys keys;
};

// Each row is a DecodeKeys call of its own, and the end of its bytes counts as the end of input:
// what a decoder would otherwise hold, such as a lone ESC, has to come out as keys. EXPECT rather
// than ASSERT lets the remaining rows run after a failure, and the trace tells which row it was.
void ExpectDecodes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Names(DecodeKeys(c.bytes)), c.keys);
  }
}

// A character's name is its own UTF-8 bytes, and upper case carries no shift: "Q" is just "Q". The
// mixed row makes three keys of four bytes.
TEST(KeyDecoder, CharactersAreOneKeyEach) {
  ExpectDecodes({
      {"a fast qs is two keys", "qs", {"q", "s"}},
      {"upper case", "Q", {"Q"}},
      {"space", " ", {" "}},
      {"two-byte character", "\xc3\xb1", {"\xc3\xb1"}},
      {"three-byte character", "\xe2\x82\xac", {"\xe2\x82\xac"}},
      {"four-byte character", "\xf0\x9f\x98\x80", {"\xf0\x9f\x98\x80"}},
      {"mixed", "v\xc3\xb1s", {"v", "\xc3\xb1", "s"}},
  });
}

// A control byte is named after the character 0x40 or 0x60 above it: 0x11 + 0x60 is 'q', 0x1c +
// 0x40 is the backslash. Tab, CR, LF and ESC are named keys instead, so ctrl+i, ctrl+m and ctrl+j
// cannot be told from tab and enter in this encoding.
TEST(KeyDecoder, ControlBytes) {
  ExpectDecodes({
      {"ctrl+a", "\x01", {"ctrl+a"}},
      {"ctrl+c does not become a signal", "\x03", {"ctrl+c"}},
      {"ctrl+q", "\x11", {"ctrl+q"}},
      {"ctrl+s", "\x13", {"ctrl+s"}},
      {"ctrl+v", "\x16", {"ctrl+v"}},
      {"ctrl+z", "\x1a", {"ctrl+z"}},
      {"ctrl+h is not backspace", "\x08", {"ctrl+h"}},
      {"tab", "\t", {"tab"}},
      {"enter as CR", "\r", {"enter"}},
      {"enter as LF", "\n", {"enter"}},
      {"backspace", "\x7f", {"backspace"}},
      {"ctrl+space", std::string_view("\0", 1), {"ctrl+@"}},
      {"ctrl+backslash", "\x1c", {"ctrl+\\"}},
      {"ctrl+]", "\x1d", {"ctrl+]"}},
      {"ctrl+^", "\x1e", {"ctrl+^"}},
      {"ctrl+_", "\x1f", {"ctrl+_"}},
  });
}

// ESC before a key means Alt with that key, and the second of two ESCs may itself start a
// sequence: ESC ESC [ A is alt+up, while three bare ESCs pair up as alt+esc and leave one esc. ESC
// [ with no parameter after it falls back to alt+[, also when a control byte follows; once a
// parameter has come, the broken sequence is an unknown key instead.
TEST(KeyDecoder, EscapeAndAlt) {
  ExpectDecodes({
      {"lone esc (also Ctrl+[)", "\x1b", {"esc"}},
      {"alt+q", "\x1bq", {"alt+q"}},
      {"alt+Q", "\x1bQ", {"alt+Q"}},
      {"alt with a UTF-8 character", "\x1b\xc3\xb1", {"alt+\xc3\xb1"}},
      {"alt+enter", "\x1b\r", {"alt+enter"}},
      {"alt+ctrl+a", "\x1b\x01", {"alt+ctrl+a"}},
      {"ctrl+alt+q: alt goes in front of ctrl+q", "\x1b\x11", {"alt+ctrl+q"}},
      {"esc esc", "\x1b\x1b", {"alt+esc"}},
      {"esc esc then a key", "\x1b\x1bq", {"alt+esc", "q"}},
      {"three escs", "\x1b\x1b\x1b", {"alt+esc", "esc"}},
      {"alt before a whole sequence", "\x1b\x1b[A", {"alt+up"}},
      {"alt before a modified sequence", "\x1b\x1b[1;5A", {"alt+ctrl+up"}},
      {"alt before an SS3 sequence", "\x1b\x1bOP", {"alt+f1"}},
      {"alt+[ with nothing after it", "\x1b[", {"alt+["}},
      {"alt+O with nothing after it", "\x1bO", {"alt+O"}},
      {"alt+[ then a control", "\x1b[\r", {"alt+[", "enter"}},
  });
}

// Terminals disagree on these encodings, so several sequences share a name. The tilde numbers have
// gaps: f5 is 15 but f6 is 17, and f10 is 21 but f11 is 23. In the Linux console's ESC [ [ A the
// second bracket must not end the sequence, or the letter after it would arrive as a typed key.
TEST(KeyDecoder, NamedKeys) {
  ExpectDecodes({
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {"up", "down", "right", "left"}},
      {"arrows, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {"up", "down", "right", "left"}},
      {"home/end, tmux", "\x1b[1~\x1b[4~", {"home", "end"}},
      {"home/end, xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {"home", "end", "home", "end"}},
      {"home/end, rxvt", "\x1b[7~\x1b[8~", {"home", "end"}},
      {"insert delete pgup pgdown", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"insert", "delete", "pgup", "pgdown"}},
      {"f1-f4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {"f1", "f2", "f3", "f4"}},
      {"f1-f4, VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {"f1", "f2", "f3", "f4"}},
      {"f1-f5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {"f1", "f2", "f3", "f4", "f5"}},
      {"f5-f12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {"f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"}},
      {"shift+tab", "\x1b[Z", {"shift+tab"}},
      {"keypad, application mode", "\x1bOM\x1bOp\x1bOq\x1bOk", {"enter", "0", "1", "+"}},
      {"begin (keypad 5)", "\x1b[E", {"begin"}},
  });
}

// The modifier parameter is one more than a sum of bits: shift 1, alt 2, ctrl 4, meta 8. So 6 is 5
// + 1, ctrl+shift, and 16 is all four. In the lock row 69 - 1 = 68 = 64 + 4; the 64 is dropped and
// ctrl remains. Back-tab already implies shift, which is why 1;3Z, alt alone by its number, gives
// alt+shift+tab.
TEST(KeyDecoder, ModifiedKeys) {
  ExpectDecodes({
      {"shift", "\x1b[1;2A", {"shift+up"}},
      {"alt", "\x1b[1;3A", {"alt+up"}},
      {"ctrl", "\x1b[1;5C", {"ctrl+right"}},
      {"ctrl+shift", "\x1b[1;6A", {"ctrl+shift+up"}},
      {"all three, in one order", "\x1b[1;8D", {"alt+ctrl+shift+left"}},
      {"all four, alt first", "\x1b[1;16A", {"alt+ctrl+shift+meta+up"}},
      {"alt and shift on back-tab", "\x1b[1;3Z", {"alt+shift+tab"}},
      {"meta", "\x1b[1;9A", {"meta+up"}},
      {"lock bits are ignored", "\x1b[1;69A", {"ctrl+up"}},
      {"tilde key", "\x1b[5;5~", {"ctrl+pgup"}},
      {"function key", "\x1b[1;2P", {"shift+f1"}},
      {"SS3 with a lone modifier", "\x1bO5A", {"ctrl+up"}},
      {"back-tab with ctrl", "\x1b[1;5Z", {"ctrl+shift+tab"}},
      {"rxvt shifted arrow", "\x1b[a", {"shift+up"}},
      {"rxvt controlled arrow", "\x1bOa", {"ctrl+up"}},
      {"CSI u", "\x1b[113;5u", {"ctrl+q"}},
      {"CSI u ctrl+alt", "\x1b[113;7u", {"alt+ctrl+q"}},
      {"CSI u without modifier", "\x1b[113u", {"q"}},
      {"CSI u enter", "\x1b[13;2u", {"shift+enter"}},
      {"xterm modifyOtherKeys", "\x1b[27;5;113~", {"ctrl+q"}},
  });
}

// The number after the colon is the event type: 2 is a repeat and counts as a press, 3 is a
// release and must give nothing, or one keystroke would act twice. Paste markers are dropped
// without changing how the text between them decodes, so a CR in pasted text is an ordinary enter.
TEST(KeyDecoder, SequencesThatGiveNothing) {
  ExpectDecodes({
      {"paste markers vanish, pasted keys arrive one by one", "\x1b[200~qs\x1b[201~", {"q", "s"}},
      {"pasted text with a line break", "\x1b[200~a\rb\x1b[201~", {"a", "enter", "b"}},
      {"kitty release of q", "\x1b[113;1:3u", {}},
      {"kitty release of up", "\x1b[1;1:3A", {}},
      {"kitty repeat still counts", "\x1b[113;1:2u", {"q"}},
      {"kitty lone shift", "\x1b[57441u", {}},
      {"kitty lone shift, press and release", "\x1b[57441;2u\x1b[57441;1:3u", {}},
  });
}

// A sequence nobody recognises must still be consumed whole, or its tail would act as typed keys:
// the X10 report's three bytes after M contain q and s. A byte that breaks a sequence off is not
// part of it and is decoded in its own right, as ctrl+a here. Only the first ESC is left out of
// the name, so an Alt prefix shows as \x1b.
TEST(KeyDecoder, UnknownSequencesAreOneKeyOfTheirOwn) {
  ExpectDecodes({
      {"SGR mouse report", "\x1b[<0;10;5M", {"unknown:[<0;10;5M"}},
      {"X10 mouse report with q and s as coordinates", "\x1b[M qs", {"unknown:[M qs"}},
      {"focus in, then a key", "\x1b[Iq", {"unknown:[I", "q"}},
      {"unknown tilde number", "\x1b[99~", {"unknown:[99~"}},
      {"intermediate byte", "\x1b[1 q", {"unknown:[1 q"}},
      {"unknown SS3 key", "\x1bOz", {"unknown:Oz"}},
      {"kitty private-use key", "\x1b[57399u", {"unknown:[57399u"}},
      {"too many fields", "\x1b[1;2;3;4A", {"unknown:[1;2;3;4A"}},
      {"unterminated at the end", "\x1b[1;5", {"unknown:[1;5"}},
      {"broken off by a control byte", "\x1b[1;5\x01", {"unknown:[1;5", "ctrl+a"}},
      {"broken off by a non-ASCII byte", "\x1b[1\xff", {"unknown:[1", "\\xff"}},
      {"alt before an unknown sequence", "\x1b\x1b[I", {"unknown:\\x1b[I"}},
      // 4294967409 is 2^32 + 113 and 4294967299 is 2^32 + 3: in 32 bits they would wrap to q and delete.
      {"CSI u number beyond any code point", "\x1b[4294967409u", {"unknown:[4294967409u"}},
      {"modifyOtherKeys number beyond any code point", "\x1b[27;1;4294967409~", {"unknown:[27;1;4294967409~"}},
      {"tilde number beyond any key", "\x1b[4294967299~", {"unknown:[4294967299~"}},
  });
}

// A bad byte costs only itself, and decoding resumes at the next one: the "(" after a stray lead
// byte survives. Overlong forms must be refused, not computed: E0 81 B1 works out as (1 << 6) |
// 0x31 = 0x71, which would pass for a typed q.
TEST(KeyDecoder, InvalidUtf8IsOneKeyPerByte) {
  ExpectDecodes({
      {"stray byte", "\xff", {"\\xff"}},
      {"stray continuation byte", "\x80q", {"\\x80", "q"}},
      {"lead byte followed by ASCII", "\xc3(", {"\\xc3", "("}},
      {"overlong encoding", "\xc0\xaf", {"\\xc0", "\\xaf"}},
      {"overlong three-byte encoding of q", "\xe0\x81\xb1", {"\\xe0", "\\x81", "\\xb1"}},
      {"overlong four-byte encoding of q", "\xf0\x80\x81\xb1", {"\\xf0", "\\x80", "\\x81", "\\xb1"}},
      {"surrogate", "\xed\xa0\x80", {"\\xed", "\\xa0", "\\x80"}},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {"\\xf4", "\\x90", "\\x80", "\\x80"}},
      {"character cut short at the end", "\xe2\x82", {"\\xe2", "\\x82"}},
      {"alt with a bad byte", "\x1b\xff", {"alt+\\xff"}},
  });
}

TEST(KeyDecoder, OverlongSequenceIsCutAndItsRestSwallowed) {
  const std::string ones(100, '1');
  const std::string input = "\x1b[" + ones + "Aq";
  // The first 64 bytes (ESC, '[' and 62 digits) are reported; the rest of the sequence is dropped.
  EXPECT_EQ(Names(DecodeKeys(input)), (Keys{"unknown:[" + std::string(62, '1'), "q"}));

  // Fed byte by byte, the one key is there before any final byte has come: it is reported when the
  // limit is reached, and the thousands of bytes after it add neither keys nor a second report.
  const std::string endless = "\x1b[" + std::string(10'000, ';');
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const char c : endless) decoder.Feed(std::string_view(&c, 1), keys);
  EXPECT_EQ(keys.size(), 1U);
  decoder.Feed("~q", keys);  // the final byte ends the swallowed sequence
  EXPECT_EQ(Names(keys), (Keys{"unknown:[" + std::string(62, ';'), "q"}));
}

// Pending can stay true after a key has been emitted: an overlong sequence is reported at its
// limit, yet its rest is still being swallowed. Flush then emits nothing but must end the
// swallowing. Otherwise the 5 of "5q" would be taken as one more parameter and the q as the final
// byte, and both keys would be lost.
TEST(KeyDecoder, HeldSequenceWaitsForMoreBytesOrFlush) {
  const std::string overlongCutOff = "\x1b[" + std::string(70, '1');
  // As an empty feed stands for Flush, this table cannot express a read of no bytes; the KeyReader
  // table below, with its explicit kinds, has a row for that.
  struct Step {
    std::string_view feed;  // empty: Flush
    Keys keys;              // what that step emits
    bool pending;
  };
  struct FlowCase {
    std::string_view name;
    std::vector<Step> steps;
  };
  const std::vector<FlowCase> cases = {
      {"lone esc, then the timeout", {{"\x1b", {}, true}, {"", {"esc"}, false}, {"q", {"q"}, false}}},
      {"esc completed by the next read", {{"\x1b", {}, true}, {"q", {"alt+q"}, false}}},
      {"sequence split over reads", {{"\x1b[1;", {}, true}, {"5", {}, true}, {"Aq", {"ctrl+up", "q"}, false}}},
      {"character split over reads", {{"\xe2\x82", {}, true}, {"\xac", {"\xe2\x82\xac"}, false}}},
      {"flush of a cut-short character", {{"x\xe2\x82", {"x"}, true}, {"", {"\\xe2", "\\x82"}, false}}},
      {"nothing held after whole keys", {{"qs", {"q", "s"}, false}, {"", {}, false}}},
      {"flush of an overlong sequence cut off before its final byte starts afresh",
       {{overlongCutOff, {"unknown:[" + std::string(62, '1')}, true}, {"", {}, false}, {"5q", {"5", "q"}, false}}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.feed.empty() ? std::string("flush") : std::string(step.feed));
      // Collected afresh for each step, so a key that comes one step early or late fails even if
      // the whole flow adds up.
      std::vector<Key> keys;
      if (step.feed.empty()) {
        decoder.Flush(keys);
      } else {
        decoder.Feed(step.feed, keys);
      }
      EXPECT_EQ(Names(keys), step.keys);
      EXPECT_EQ(decoder.Pending(), step.pending);
    }
  }
}

// The reader is handed every time it needs, so nothing here sleeps. While something is held, the
// deadline is the last read that brought bytes plus kWait; otherwise there is none. The deadline
// alone flushes nothing: only Advance at or after it does, so bytes that arrive late but before
// such a call still join what is held.
TEST(KeyReader, FlushesAHeldSequenceOnlyOnceTheWaitHasPassedWithoutBytes) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  using Time = KeyReader::Clock::time_point;
  // Away from the clock's epoch, so that a default time point shows up as minus one hour and not
  // as a plausible offset.
  constexpr Time kStart{std::chrono::hours(1)};
  // Some rows mix kWait with fixed times. Their steps run forward in time only while kWait is at
  // least 15 ms and just under 30 ms, so recheck them if kEscapeWait changes.
  constexpr microseconds kWait = kEscapeWait;
  constexpr microseconds kMoment{1};
  struct Step {
    enum Kind { kFeed, kAdvance, kFinish } kind;
    microseconds at;                       // since kStart
    std::string_view bytes;                // for kFeed
    Keys keys;                             // what the step gives
    std::optional<microseconds> deadline;  // the reader's deadline afterwards, since kStart
  };
  struct FlowCase {
    std::string_view name;
    std::vector<Step> steps;
  };
  const std::string overlong = "\x1b[" + std::string(70, '1');
  const std::vector<FlowCase> cases = {
      {"a lone esc counts as typed once the wait is over, not a moment before",
       {{Step::kFeed, {}, "\x1b", {}, kWait},
        {Step::kAdvance, kWait - kMoment, "", {}, kWait},
        {Step::kAdvance, kWait, "", {"esc"}, std::nullopt},
        {Step::kFeed, kWait + milliseconds(5), "q", {"q"}, std::nullopt}}},
      {"esc and a key within the wait are Alt with that key",
       {{Step::kFeed, {}, "\x1b", {}, kWait}, {Step::kFeed, kWait - kMoment, "q", {"alt+q"}, std::nullopt}}},
      {"a sequence split across reads: each read starts the wait again",
       {{Step::kFeed, {}, "\x1b[1;", {}, kWait},
        {Step::kFeed, milliseconds(15), "5", {}, milliseconds(15) + kWait},
        {Step::kAdvance, kWait + kMoment, "", {}, milliseconds(15) + kWait},
        {Step::kFeed, milliseconds(30), "Aq", {"ctrl+up", "q"}, std::nullopt}}},
      {"bytes read after the deadline still continue what is held",
       {{Step::kFeed, {}, "\x1b", {}, kWait}, {Step::kFeed, 3 * kWait, "[A", {"up"}, std::nullopt}}},
      {"a read of nothing moves no deadline",
       {{Step::kFeed, {}, "\x1b", {}, kWait},
        {Step::kFeed, milliseconds(10), "", {}, kWait},
        {Step::kAdvance, kWait, "", {"esc"}, std::nullopt}}},
      {"a cut-off sequence flushed, then 5q: the decoder starts afresh",
       {{Step::kFeed, {}, overlong, {"unknown:[" + std::string(62, '1')}, kWait},
        {Step::kAdvance, kWait, "", {}, std::nullopt},
        {Step::kFeed, milliseconds(50), "5q", {"5", "q"}, std::nullopt}}},
      {"a cut-short character flushed as its bytes",
       {{Step::kFeed, {}, "x\xe2\x82", {"x"}, kWait}, {Step::kAdvance, kWait, "", {"\\xe2", "\\x82"}, std::nullopt}}},
      {"the end of input flushes at once",
       {{Step::kFeed, {}, "\x1b[1;5", {}, kWait}, {Step::kFinish, milliseconds(1), "", {"unknown:[1;5"}, std::nullopt}}},
      {"no deadline while nothing is held",
       {{Step::kFeed, {}, "qs", {"q", "s"}, std::nullopt}, {Step::kAdvance, kWait, "", {}, std::nullopt}}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyReader reader;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      std::vector<Key> keys;
      switch (step.kind) {
        case Step::kFeed: reader.Feed(step.bytes, kStart + step.at, keys); break;
        case Step::kAdvance: reader.Advance(kStart + step.at, keys); break;
        // Finish takes no time, so the step's `at` only documents the flow.
        case Step::kFinish: reader.Finish(keys); break;
      }
      EXPECT_EQ(Names(keys), step.keys);
      std::optional<microseconds> deadline;
      if (reader.Deadline()) deadline = std::chrono::duration_cast<microseconds>(*reader.Deadline() - kStart);
      EXPECT_EQ(deadline, step.deadline);
    }
  }
}

// Modifiers are joined as flags, so the order they were written in is lost and KeyName imposes its
// own: alt, ctrl, shift, meta. An UnknownSequence holds its leading ESC, which the name omits;
// later bytes outside printable ASCII become two-digit hex.
TEST(KeyName, ModifiersInOneOrderThenTheBase) {
  constexpr Modifiers kShift = Modifiers::kShift, kAlt = Modifiers::kAlt, kCtrl = Modifiers::kCtrl,
                      kMeta = Modifiers::kMeta;
  struct NameCase {
    std::string_view name;
    Key key;
    std::string_view expected;
  };
  const std::vector<NameCase> cases = {
      {"a character", {.base = U'q'}, "q"},
      {"upper case is the character, not a modifier", {.base = U'Q'}, "Q"},
      {"a two-byte character", {.base = U'\u00f1'}, "\xc3\xb1"},
      {"a four-byte character", {.base = U'\U0001F600'}, "\xf0\x9f\x98\x80"},
      {"a space", {.base = U' '}, " "},
      {"ctrl with a letter", {kCtrl, U'c'}, "ctrl+c"},
      {"alt with a named key", {kAlt, NamedKey::kEsc}, "alt+esc"},
      {"shift with a named key", {kShift, NamedKey::kUp}, "shift+up"},
      {"meta alone", {kMeta, U'x'}, "meta+x"},
      {"all four, alt first whatever the order they were joined in", {kMeta | kShift | kCtrl | kAlt, FunctionKey(20)},
       "alt+ctrl+shift+meta+f20"},
      {"alt before ctrl", {kCtrl | kAlt, U'q'}, "alt+ctrl+q"},
      {"a byte that is no UTF-8", {.base = InvalidByte{0xff}}, "\\xff"},
      {"a low byte that is no UTF-8, two digits", {.base = InvalidByte{0x80}}, "\\x80"},
      {"alt with a byte that is no UTF-8", {kAlt, InvalidByte{0xc3}}, "alt+\\xc3"},
      {"an unknown sequence: the bytes after its ESC", {.base = UnknownSequence{"\x1b[<0;1;2M"}}, "unknown:[<0;1;2M"},
      {"an unknown sequence: bytes outside printable ASCII in hex",
       {.base = UnknownSequence{"\x1b\x1b[1 \x7f\xe2"}}, "unknown:\\x1b[1 \\x7f\\xe2"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyName(c.key), c.expected);
  }
}

// The list must follow the enum's order, as its index is cast to NamedKey. The size check catches
// a key inserted before kF20, but not one added after it. It is an ASSERT because the loop would
// otherwise pair names with the wrong values.
TEST(KeyName, EveryNamedKey) {
  const std::vector<std::string_view> names = {
      "enter", "tab", "backspace", "esc", "up", "down", "right", "left", "begin", "home", "end", "pgup",
      "pgdown", "insert", "delete", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11",
      "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20"};
  ASSERT_EQ(names.size(), static_cast<std::size_t>(NamedKey::kF20) + 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(KeyName({.base = static_cast<NamedKey>(i)}), names[i]);
  }
  EXPECT_EQ(FunctionKey(1), NamedKey::kF1);
  EXPECT_EQ(FunctionKey(20), NamedKey::kF20);
}

// The cuts are offsets that must not descend or exceed the input's size: a smaller one would make
// `cut - from` wrap around, and one past the end makes substr throw. With cuts 1 and 3, "abcd" is
// fed as "a", "bc", "d". Equal cuts feed an empty piece, which must change nothing. The final
// Flush stands for the end of input, to match DecodeKeys.
Keys DecodeInPieces(std::string_view input, const std::vector<std::size_t>& cuts) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    decoder.Feed(input.substr(from, cut - from), keys);
    from = cut;
  }
  decoder.Feed(input.substr(from), keys);
  decoder.Flush(keys);
  return Names(keys);
}

TEST(KeyDecoder, SameKeysWhereverTheReadsSplitTheInput) {
  const std::string_view input =
      "q\x1b[1;5Cs\x1bv\x1b\x1b[A\xe2\x82\xac\x1b[200~qs\x1b[201~\x1b[<0;1;2M\x1bOP\xff\x1b[[E\r\x1b\x1b"
      "\x1b[57441;1:3u\x1b";
  const Keys expected = {"q",    "ctrl+right", "s",  "alt+v",      "alt+up",  "\xe2\x82\xac", "q",
                         "s",    "unknown:[<0;1;2M", "f1", "\\xff", "f5", "enter", "alt+esc", "esc"};
  // Settles the whole-string result first, so that a failure in the loops below can only come from
  // the splitting.
  ASSERT_EQ(Names(DecodeKeys(input)), expected);
  for (std::size_t i = 0; i <= input.size(); ++i) {
    // Two cuts make three pieces, so a read can lie wholly inside a sequence: cuts at 3 and 5
    // leave the middle of ESC [ 1 ; 5 C on its own. Starting j at i covers single cuts and empty
    // reads too.
    for (std::size_t j = i; j <= input.size(); ++j) {
      SCOPED_TRACE("cuts at " + std::to_string(i) + " and " + std::to_string(j));
      ASSERT_EQ(DecodeInPieces(input, {i, j}), expected);
    }
  }
}

// DecodeKeys is the reference here, so this proves agreement between whole and split input, not
// that the keys are right; the tables do that.
TEST(KeyDecoder, RandomInputsDecodeAlikeInAnyPieces) {
  // Bytes that start, continue, end and break sequences, so random strings hit the decoder's edges.
  constexpr std::string_view kAlphabet = "\x1b\x1b\x1b[[O1;5:~AMuq<\x01\r\xe2\x82\xac\xc3\xff\x80 2";
  // The fixed seed makes a failure repeatable. The standard fixes mt19937's output, and taking
  // remainders avoids the library distributions, whose results differ between implementations.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const std::size_t length = random() % 48;
    for (std::size_t i = 0; i < length; ++i) input += kAlphabet[random() % kAlphabet.size()];
    std::vector<std::size_t> cuts;
    // The first cut is 0, an empty first read; the others follow 1 to 5 bytes apart and stay below
    // the length, in the ascending order DecodeInPieces needs.
    for (std::size_t at = 0; at < length; at += 1 + random() % 5) cuts.push_back(at);

    const Keys whole = Names(DecodeKeys(input));
    SCOPED_TRACE(testing::PrintToString(input));
    ASSERT_EQ(DecodeInPieces(input, cuts), whole);
    for (const std::string& key : whole) {
      ASSERT_FALSE(key.empty());
    }
  }
}

}  // namespace
}  // namespace ui
