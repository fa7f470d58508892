#pragma once
// Key decoding: the bytes a terminal sends for key presses, turned into keys (ui/text/key.h), and the reader
// that decides when a sequence held for its rest counts as typed.
//
// Keys: a printable character is a key of its own ("q", "Q", "ñ"), one per character; control bytes are
// Ctrl with "a" ... "z", "@", "\\", "]", "^", "_", except those that have a key of their own: 0x09 tab,
// 0x0d and 0x0a enter (a terminal sends LF for Enter when input is not translated, and Ctrl+J is rarely
// pressed on purpose), 0x1b esc, 0x7f backspace. 0x08 is Ctrl+H: these terminals send 0x7f for
// Backspace, so 0x08 comes from Ctrl+H (or Ctrl+Backspace).
// Named keys come from the sequences of xterm, VT220, rxvt, tmux, the Linux console and kitty, with the
// modifiers of their parameter; shift+tab from back-tab. ESC in front of a key adds Alt to it ("alt+q",
// "alt+up", "alt+esc", "alt+ctrl+q").
// A well-formed escape sequence that names no key (a mouse or focus report, say) is one UnknownSequence;
// a byte that is not valid UTF-8 is one InvalidByte of its own.
// Bracketed-paste markers, key releases and lone modifier keys give no key.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/key.h"

namespace ui {

/// How long an incomplete escape sequence waits for the rest of its bytes before it counts as typed (a
/// lone Esc): long enough for a sequence split across reads, short enough not to be noticed.
inline constexpr std::chrono::milliseconds kEscapeWait{20};

/// Incremental decoder of terminal input (xterm, tmux, the Linux console) into keys; knows no time.
class KeyDecoder {
 public:
  /// Decodes `bytes`, appending complete keys to `out`. An incomplete sequence at the end (a lone ESC, a
  /// partial CSI/SS3, a partial UTF-8 character) is held until more bytes or Flush().
  void Feed(std::string_view bytes, std::vector<Key>& out);
  /// No more bytes came in time: emits what is held (a lone ESC is Esc) and starts afresh.
  void Flush(std::vector<Key>& out);
  /// True while an incomplete sequence is held (or the rest of an overlong one is being swallowed).
  bool Pending() const;

 private:
  /// Decodes whole keys from the front of `bytes`; returns how many bytes were used.
  std::size_t Decode(std::string_view bytes, bool atEnd, std::vector<Key>& out);

  std::string held_;
  // Set after an overlong control sequence was reported: its remaining bytes are swallowed.
  bool skippingOverlong_ = false;
};

/// Decodes a whole input at once (Feed + Flush).
std::vector<Key> DecodeKeys(std::string_view bytes);

/// The key a C0 control character or DEL (`c` below 0x20, or 0x7f) stands for, as above: tab, enter, esc,
/// backspace, or Ctrl with a character.
Key ControlCharacterKey(char32_t c);

/// Terminal input as it arrives, with the time: decodes the bytes and flushes a held sequence once
/// kEscapeWait has passed without bytes. Pure: the caller reads its input, waits until Deadline() and
/// says what time it is; every backend that reads bytes reads them through one of these.
class KeyReader {
 public:
  using Clock = std::chrono::steady_clock;

  /// Bytes read at `now`: appends the keys they complete to `out`. Bytes continue a held sequence even
  /// when they are read after its deadline (they were waiting while the reader was not): only time
  /// without bytes flushes.
  void Feed(std::string_view bytes, Clock::time_point now, std::vector<Key>& out);
  /// Time has come to `now` without bytes: once the deadline has passed, what is held counts as typed.
  void Advance(Clock::time_point now, std::vector<Key>& out);
  /// The input has ended: everything held counts as typed.
  void Finish(std::vector<Key>& out);
  /// When Advance must next be called: kEscapeWait after the last bytes while a sequence is held,
  /// nothing otherwise.
  std::optional<Clock::time_point> Deadline() const { return deadline_; }

 private:
  KeyDecoder decoder_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace ui
