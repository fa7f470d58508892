/*
 * Pins down, byte for byte, what the frame builder writes to bring a terminal from one text to the
 * next. Each case is a series of paints sharing one `PaintMemory`, so the expected bytes of a
 * paint depend on those before it and on any reset in between. The groups cover skipping unchanged
 * lines, resets, fitting to the terminal's size and splitting into lines; the last test checks the
 * appending variant and its return value.
 */
#include "ui/text/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ui {
namespace {

// One step of a painter's life: a paint of `text`, or a reset of the memory before it.
enum class Reset { kNone, kForget, kEnterAltScreen };

// Empty `bytes` mean that the paint must write nothing at all, not even a cursor move.
struct Paint {
  std::string_view text;
  std::string_view bytes;  // the whole output of that paint
  Reset before = Reset::kNone;
};

struct Case {
  std::string_view name;
  TerminalSize size;
  std::vector<Paint> paints;
};

// The memory is made anew for each case and kept across its paints, so the order of `paints`
// matters while that of the cases does not.
void ExpectPaints(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintMemory memory;
    for (std::size_t i = 0; i < c.paints.size(); ++i) {
      SCOPED_TRACE("paint " + std::to_string(i));
      const Paint& paint = c.paints[i];
      // A reset comes before the paint it is listed with, so its effect shows in that paint's own
      // bytes.
      if (paint.before == Reset::kForget) memory.Forget();
      if (paint.before == Reset::kEnterAltScreen) memory.EnterAltScreen();
      EXPECT_EQ(BuildFrame(paint.text, c.size, memory), paint.bytes);
    }
  }
}

TEST(BuildFrame, RewritesOnlyWhatChanged) {
  const TerminalSize size{10, 5};
  // A frame homes the cursor, walks down the lines and ends by placing the cursor on the last one,
  // as in `ESC[2;H` for two lines. A rewritten line ends in `ESC[K` and is left with `\r\n`, since
  // writing moved the column; an unchanged one needs only `\n`. `ESC[J` erases from the cursor
  // onwards, so a shrinking screen rewrites its last line to get the cursor behind that text
  // first.
  ExpectPaints({
      {"first paint rewrites every line",
       size,
       {{"ab\ncd", "\x1b[H\rab\x1b[K\r\ncd\x1b[K\x1b[2;H"}}},
      {"unchanged text writes nothing",
       size,
       {{"ab\ncd", "\x1b[H\rab\x1b[K\r\ncd\x1b[K\x1b[2;H"}, {"ab\ncd", ""}}},
      {"unchanged lines are a bare line feed",
       size,
       {{"ab\ncd\nef", "\x1b[H\rab\x1b[K\r\ncd\x1b[K\r\nef\x1b[K\x1b[3;H"},
        {"ab\nXY\nef", "\x1b[H\nXY\x1b[K\r\n\x1b[3;H"}}},
      {"a changed first line has no carriage return after the first paint",
       size,
       {{"a\nb", "\x1b[H\ra\x1b[K\r\nb\x1b[K\x1b[2;H"}, {"A\nb", "\x1b[HA\x1b[K\r\n\x1b[2;H"}}},
      {"fewer lines erase below before the cursor is placed",
       size,
       {{"a\nb\nc", "\x1b[H\ra\x1b[K\r\nb\x1b[K\r\nc\x1b[K\x1b[3;H"},
        {"a\nB", "\x1b[H\nB\x1b[K\x1b[J\x1b[2;H"}}},
      {"a shorter screen writes its last line although unchanged, so the erase below spares it",
       size,
       {{"a\nb\nc", "\x1b[H\ra\x1b[K\r\nb\x1b[K\r\nc\x1b[K\x1b[3;H"},
        {"a\nb", "\x1b[H\nb\x1b[K\x1b[J\x1b[2;H"},
        {"a\nb\nc", "\x1b[H\n\nc\x1b[K\x1b[3;H"}}},
      {"more lines than before", size, {{"a", "\x1b[H\ra\x1b[K\x1b[1;H"}, {"a\nb", "\x1b[H\nb\x1b[K\x1b[2;H"}}},
  });
}

TEST(BuildFrame, ResetsForceAFullRepaint) {
  const TerminalSize size{10, 5};
  // The two resets differ in what remains. `Forget` drops the line contents but still knows that
  // rows were painted, so the next frame adds `ESC[J` even when it is longer; entering the
  // alternate screen drops the count too, and no `ESC[J` follows. The third paint of the second
  // case shows that one full repaint is enough to return to skipping unchanged lines.
  ExpectPaints({
      {"after Forget the same text is repainted in full, beginning with a carriage return",
       size,
       {{"ab\ncd", "\x1b[H\rab\x1b[K\r\ncd\x1b[K\x1b[2;H"},
        {"ab\ncd", "\x1b[H\rab\x1b[K\r\ncd\x1b[K\x1b[J\x1b[2;H", Reset::kForget}}},
      {"after Forget a screen as long or longer erases below: rows of an earlier size may show there",
       size,
       {{"a\nb", "\x1b[H\ra\x1b[K\r\nb\x1b[K\x1b[2;H"},
        {"a\nb\nc", "\x1b[H\ra\x1b[K\r\nb\x1b[K\r\nc\x1b[K\x1b[J\x1b[3;H", Reset::kForget},
        {"a\nb\nC", "\x1b[H\n\nC\x1b[K\x1b[3;H"}}},
      {"Forget before anything was painted erases nothing below",
       size,
       {{"a", "\x1b[H\ra\x1b[K\x1b[1;H", Reset::kForget}}},
      {"Forget keeps the line count, so a shorter screen still erases below",
       size,
       {{"a\nb\nc", "\x1b[H\ra\x1b[K\r\nb\x1b[K\r\nc\x1b[K\x1b[3;H"},
        {"a", "\x1b[H\ra\x1b[K\x1b[J\x1b[1;H", Reset::kForget}}},
      {"entering the alternate screen also forgets the line count",
       size,
       {{"a\nb\nc", "\x1b[H\ra\x1b[K\r\nb\x1b[K\r\nc\x1b[K\x1b[3;H"},
        {"a", "\x1b[H\ra\x1b[K\x1b[1;H", Reset::kEnterAltScreen}}},
  });
}

TEST(BuildFrame, FitsLinesToTheTerminal) {
  // After a line that fills the width the cursor still stands on the last column, where `ESC[K`
  // would wipe the last character; "abc" at width 3 therefore gets none. At width 2, `a` plus a
  // two-cell character needs 3 cells, so only `a` is written and the erase clears the cell left
  // over. With 2 rows, "h, a, b" shows `a` and `b`; the next text "x, a, c" is compared from `a`
  // on, so only `c` is rewritten.
  ExpectPaints({
      {"a line exactly as wide as the terminal gets no erase",
       {3, 5},
       {{"abc\nde", "\x1b[H\rabc\r\nde\x1b[K\x1b[2;H"}}},
      {"a wider line is cut and keeps the colour reset behind the cut",
       {3, 5},
       {{"\x1b[31mabcdef\x1b[0m", "\x1b[H\r\x1b[31mabc\x1b[0m\x1b[1;H"}}},
      {"a wide character straddling the edge leaves the line one cell short",
       {2, 5},
       {{"a\xe4\xb8\xad", "\x1b[H\ra\x1b[K\x1b[1;H"}}},
      {"lines are compared before cutting",
       {3, 5},
       {{"abcdef", "\x1b[H\rabc\x1b[1;H"}, {"abcxyz", "\x1b[Habc\x1b[1;H"}}},
      {"more lines than rows drop the top lines; the memory keeps the lines shown",
       {10, 2},
       {{"h\na\nb", "\x1b[H\ra\x1b[K\r\nb\x1b[K\x1b[2;H"}, {"x\na\nc", "\x1b[H\nc\x1b[K\x1b[2;H"}}},
      {"no known size: no cut, no erase, no drop",
       {0, 0},
       {{"abcdef\nx\ny", "\x1b[H\rabcdef\r\nx\r\ny\x1b[3;H"}}},
      {"a negative size counts as unknown", {-1, -1}, {{"abcdef\nx", "\x1b[H\rabcdef\r\nx\x1b[2;H"}}},
  });
}

TEST(BuildFrame, SplitsLinesAtLineFeedsOnly) {
  // Two line feeds make three empty lines, hence the final `ESC[3;H`. The first `\r` in that
  // output belongs to the first paint, the others to the line breaks.
  ExpectPaints({
      {"a text ending in a line feed has a last, empty line",
       {5, 5},
       {{"ab\n", "\x1b[H\rab\x1b[K\r\n\x1b[K\x1b[2;H"}}},
      {"a carriage return is no separator", {0, 0}, {{"a\rb\nc", "\x1b[H\ra\rb\r\nc\x1b[2;H"}}},
      {"empty lines", {0, 0}, {{"\n\n", "\x1b[H\r\r\n\r\n\x1b[3;H"}}},
      {"an empty text is painted as a space", {5, 5}, {{"", "\x1b[H\r \x1b[K\x1b[1;H"}}},
  });
}

TEST(AppendFrame, AppendsToTheBufferOrReportsNothingToPaint) {
  PaintMemory memory;
  std::string out = "before:";
  EXPECT_TRUE(AppendFrame(out, "a", {5, 5}, memory));
  EXPECT_EQ(out, "before:\x1b[H\ra\x1b[K\x1b[1;H");
  // Unchanged text returns false and must leave the buffer as it was, including what the caller
  // had put there before.
  EXPECT_FALSE(AppendFrame(out, "a", {5, 5}, memory));
  EXPECT_EQ(out, "before:\x1b[H\ra\x1b[K\x1b[1;H");
}

}  // namespace
}  // namespace ui
