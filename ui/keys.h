#pragma once
// Key decoding: the bytes a terminal sends for key presses, turned into key names.
//
// Names: a printable character is its own name ("q", "Q", "ñ"), one message per character; control bytes
// are "ctrl+a" ... "ctrl+z", "ctrl+@", "ctrl+\\", "ctrl+]", "ctrl+^", "ctrl+_", except those that have a
// key of their own: 0x09 "tab", 0x0d and 0x0a "enter" (a terminal sends LF for Enter when input is not
// translated, and Ctrl+J is rarely pressed on purpose), 0x1b "esc", 0x7f "backspace". 0x08 is "ctrl+h":
// these terminals send 0x7f for Backspace, so 0x08 comes from Ctrl+H (or Ctrl+Backspace).
// Named keys: "up", "down", "right", "left", "home", "end", "begin", "pgup", "pgdown", "insert", "delete",
// "f1" ... "f20", and "shift+tab". Modifiers come first, always in the order "alt+ctrl+shift+meta+":
// Alt puts "alt+" in front of whatever name the key has without it, and ESC in front of a key adds it
// ("alt+q", "alt+up", "alt+esc", "alt+ctrl+q").
// A well-formed escape sequence that names no key (a mouse or focus report, say) is one message
// "unknown:" followed by the sequence after its ESC, bytes outside printable ASCII written as "\xHH".
// A byte that is not valid UTF-8 is one message "\xHH" of its own (four ASCII characters).
// Bracketed-paste markers, key releases and lone modifier keys give no message.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

/// How long an incomplete escape sequence waits for the rest of its bytes before the reader flushes the
/// decoder and it counts as typed (a lone Esc): long enough for a sequence split across reads, short
/// enough not to be noticed.
inline constexpr std::chrono::milliseconds kEscapeWait{20};

/// Incremental decoder of terminal input (xterm, tmux, the Linux console) into key names.
class KeyDecoder {
 public:
  /// Decodes `bytes`, appending complete key names to `out`. An incomplete sequence at the end (a lone
  /// ESC, a partial CSI/SS3, a partial UTF-8 character) is held until more bytes or Flush().
  void Feed(std::string_view bytes, std::vector<std::string>& out);
  /// No more bytes came in time: emits what is held (a lone ESC is "esc").
  void Flush(std::vector<std::string>& out);
  /// True while an incomplete sequence is held (or the rest of an overlong one is being swallowed).
  bool Pending() const;

 private:
  /// Decodes whole keys from the front of `bytes`; returns how many bytes were used.
  std::size_t Decode(std::string_view bytes, bool atEnd, std::vector<std::string>& out);

  std::string held_;
  // Set after an overlong control sequence was reported: its remaining bytes are swallowed.
  bool skippingOverlong_ = false;
};

/// Decodes a whole input at once (Feed + Flush).
std::vector<std::string> DecodeKeys(std::string_view bytes);

}  // namespace ui
