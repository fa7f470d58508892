#pragma once
// The frame builder: the bytes of one paint of a screen text, given what the last paint left on screen.
//
// A paint homes the cursor, rewrites only the lines that differ from the last paint (an unchanged line is
// a bare line feed, but for the last line of a screen that got shorter, which the erase below would take
// with it), cuts lines to the terminal's columns and erases the rest of each rewritten line that
// is narrower, drops top lines that do not fit the terminal's rows, erases below when the screen got
// shorter, and leaves the cursor at the start of the last line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/terminal_size.h"

namespace ui {

class PaintMemory;

/// Appends the bytes of one paint of `text` to `out` (a reused buffer) and updates `memory`; returns false,
/// appending nothing, when `text` equals the last painted text. An empty text is painted as " ".
bool AppendFrame(std::string& out, std::string_view text, TerminalSize size, PaintMemory& memory);

/// What the painter remembers between paints: the last painted text, its lines (after dropping the lines
/// that did not fit, before cutting) and their count.
class PaintMemory {
 public:
  /// Full-repaint reset (a size change, leaving the alternate screen): forget text and lines, keep the count.
  void Forget();
  /// Entering the alternate screen: Forget() and set the line count to 0.
  void EnterAltScreen();

 private:
  friend bool AppendFrame(std::string& out, std::string_view text, TerminalSize size, PaintMemory& memory);

  /// A line as byte offsets into its text, so remembering lines allocates nothing once warmed up.
  struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  std::string text_;
  bool hasText_ = false;
  std::vector<Line> lines_;  ///< into text_
  std::vector<Line> next_;   ///< the lines of the paint being built, kept for its buffer
  std::size_t lineCount_ = 0;
  bool repaintAll_ = true;   ///< nothing painted since the last full-repaint reset
};

/// Builds the bytes of one paint of `text` and updates `memory`; returns an empty string when `text`
/// equals the last painted text.
std::string BuildFrame(std::string_view text, TerminalSize size, PaintMemory& memory);

}  // namespace ui
