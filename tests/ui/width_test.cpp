/*
 * Checks the measuring of text in terminal cells and the cutting of a line to a number of columns,
 * where text past the cut goes but escape sequences stay. Fixed tables hold answers written by
 * hand, and one table of cuts serves two tests, the second of which cuts the results again. The
 * sweep around box drawing, the ASCII runs and the random lines have no written answers: they
 * compare CellWidth and CutToWidth with CellWidthByUtf8proc and CutToWidthByUtf8proc on the same
 * input.
 */
#include "ui/text/width.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/utf8.h"

namespace ui {
namespace {

TEST(CellWidth, CountsCellsNotBytes) {
  struct Case {
    std::string_view name;
    std::string_view line;
    std::size_t cells;
  };
  // A literal is split where a hex escape is followed by a letter or digit that is itself a hex
  // digit: unsplit, the "b" after "\x8b" would be read into the escape. Bytes of a broken
  // character count singly, so "a\xe2\x82" is 1 + 1 + 1 = 3 cells.
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"printable ASCII", "hello, world", 12},
      {"box drawing, one cell each",
       "\xe2\x94\x80\xe2\x94\x82\xe2\x95\xad\xe2\x95\xae\xe2\x95\xb0\xe2\x95\xaf\xe2\x94\xa4\xe2\x94\xbc", 8},
      {"CJK, two cells each", "\xe4\xb8\xad\xe6\x96\x87", 4},
      {"fullwidth letter", "\xef\xbc\xa1", 2},
      {"East Asian Ambiguous is one cell", "\xc2\xb1\xc2\xb0", 2},
      {"letter and combining mark are one cluster", "e\xcc\x81", 1},
      {"lone combining mark at the start takes none", "\xcc\x81", 0},
      {"zero width space", "a\xe2\x80\x8b" "b", 2},
      {"emoji joined by ZWJ are one cluster",
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 2},
      {"Hangul jamo are one cluster", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", 2},
      {"an ASCII digit joins a prepended mark's cluster", "\xd8\x80" "1a", 1},
      {"colour escapes take none", "\x1b[38;5;12m\xe2\x94\x80\x1b[0m", 1},
      {"OSC ended by BEL", "\x1b]0;title\x07" "ab", 2},
      {"OSC hyperlink ended by ST", "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", 4},
      {"DCS string", "\x1bPq#0;2;0;0;0\x1b\\x", 1},
      {"ESC with an intermediate", "\x1b(Bab", 2},
      {"C0 controls take none", "a\tb\rc\x01", 3},
      {"DEL takes none", "a\x7f", 1},
      {"invalid bytes, one cell each", "\xff\xfe", 2},
      {"character cut short", "a\xe2\x82", 3},
      {"CAN aborts a sequence", "\x1b[31\x18" "ab", 2},
      {"a non-ASCII character ends a sequence and counts", "\x1b[3\xc3\xa9", 1},
      {"unterminated string runs to the end", "ab\x1b]0;title", 2},
      {"lone ESC at the end", "ab\x1b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellWidth(c.line), c.cells);
  }
}

// `cells` is the width of `cut`, not of `line`, and may be less than `columns`: a two-cell
// character after "a" does not fit in 2 columns, which leaves "a" and 1 cell.
struct CutCase {
  std::string_view name;
  std::string_view line;
  std::size_t columns;
  std::string_view cut;
  std::size_t cells;
};

const std::vector<CutCase>& CutCases() {
  // In the row with three escapes, "ab" fills the 2 columns, "cd" and "ef" are dropped, and the
  // escapes between and after them close up behind "ab" in their old order.
  static const std::vector<CutCase> cases = {
      {"line that fits is unchanged", "\x1b[31m" "abc\x1b[0m", 3, "\x1b[31m" "abc\x1b[0m", 3},
      {"narrower line is unchanged", "ab", 5, "ab", 2},
      {"ASCII cut", "abcdef", 3, "abc", 3},
      {"colour reset after the cut is kept", "\x1b[31m" "abcdef\x1b[0m", 3, "\x1b[31m" "abc\x1b[0m", 3},
      {"every escape past the cut is kept, in order", "ab\x1b[1m" "cd\x1b[22m" "ef\x1b[0m", 2,
       "ab\x1b[1m\x1b[22m\x1b[0m", 2},
      {"CJK straddling the edge is dropped whole", "a\xe4\xb8\xad" "b", 2, "a", 1},
      {"CJK fitting exactly", "a\xe4\xb8\xad" "b", 3, "a\xe4\xb8\xad", 3},
      {"box drawing", "\xe2\x94\x80\xe2\x94\x82\xe2\x95\xad\xe2\x95\xae", 2, "\xe2\x94\x80\xe2\x94\x82", 2},
      {"combining mark stays with its letter", "ae\xcc\x81" "b", 2, "ae\xcc\x81", 2},
      {"zero-width character past the cut is dropped", "ab\xe2\x80\x8b", 1, "a", 1},
      {"controls past the cut are dropped", "abc\tdef\r", 2, "ab", 2},
      {"controls before the cut are kept", "a\tbc", 2, "a\tb", 2},
      {"hyperlink around the cut text", "\x1b]8;;u\x07link\x1b]8;;\x07", 2, "\x1b]8;;u\x07li\x1b]8;;\x07", 2},
      {"string with text inside is kept whole", "abc\x1b]0;long title\x1b\\", 1, "a\x1b]0;long title\x1b\\", 1},
      {"unterminated string at the end", "abc\x1b]0;t", 2, "ab\x1b]0;t", 2},
      {"lone ESC at the end", "abc\x1b", 2, "ab\x1b", 2},
      {"sequence broken off by a wide character", "ab\x1b[3\xe4\xb8\xad" "cd", 2, "ab\x1b[3", 2},
      {"invalid bytes", "\xff\xfe\xfd", 2, "\xff\xfe", 2},
      {"zero columns keep only the escapes", "\x1b[1m" "ab\x1b[0m", 0, "\x1b[1m\x1b[0m", 0},
  };
  return cases;
}

TEST(CutToWidth, CutsTextAndKeepsEscapes) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutToWidth(c.line, c.columns), c.cut);
    // The text already in `out` must neither be overwritten nor counted: the result is the width
    // of the appended part alone, without the five cells of "kept:".
    std::string out = "kept:";
    EXPECT_EQ(AppendCut(out, c.line, c.columns), c.cells);
    EXPECT_EQ(out, "kept:" + std::string(c.cut));
  }
}

TEST(CutToWidth, CuttingTwiceChangesNothing) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    // A cut line already fits, so a second cut must return it whole, including escapes that now
    // stand together at its end and sequences left unterminated.
    EXPECT_EQ(CutToWidth(c.cut, c.columns), c.cut);
    EXPECT_EQ(CellWidth(c.cut), c.cells);
  }
}

// Printable ASCII and box drawing are measured without utf8proc. Every character of the box-drawing
// block and of the blocks on either side, beside every kind of neighbour that can join or break a cluster,
// measures and cuts as utf8proc alone has it.
TEST(CellWidth, ShortcutsAgreeWithUtf8procAroundTheBoxDrawingBlock) {
  // In order: nothing, a letter, box drawing, a combining mark, the zero width joiner, a prepended
  // mark (U+0600), a spacing vowel sign (U+093F), a regional indicator, an emoji, CJK, a leading
  // Hangul jamo, a colour escape, a control and an invalid byte.
  const std::vector<std::string_view> neighbours = {
      "", "a", "\xe2\x94\x80", "\xcc\x81", "\xe2\x80\x8d", "\xd8\x80", "\xe0\xa4\xbf", "\xf0\x9f\x87\xa6",
      "\xf0\x9f\x91\xa8", "\xe4\xb8\xad", "\xe1\x84\x80", "\x1b[94m", "\t", "\xff"};
  std::size_t boxDrawing = 0;
  // 0x2480 to 0x25ff is 384 code points: 128 below the box-drawing block, its own 128, and 128
  // above it.
  for (char32_t character = 0x2480; character < 0x2600; ++character) {
    std::string glyph;
    AppendUtf8(glyph, character);
    if (character >= 0x2500 && character <= 0x257f) {
      ASSERT_EQ(CellWidth(glyph), 1u) << "U+" << std::hex << static_cast<std::uint32_t>(character);
      ++boxDrawing;
    }
    for (const std::string_view before : neighbours) {
      for (const std::string_view after : neighbours) {
        // The glyph stands twice, so that it is tested both before and after the `after`
        // neighbour, and the closing "b" shows whether the text behind it is still counted.
        const std::string line = std::string(before) + glyph + std::string(after) + glyph + "b";
        SCOPED_TRACE(testing::PrintToString(line));
        ASSERT_EQ(CellWidth(line), CellWidthByUtf8proc(line));
        for (std::size_t columns = 0; columns <= 6; ++columns) {
          ASSERT_EQ(CutToWidth(line, columns), CutToWidthByUtf8proc(line, columns)) << columns << " columns";
        }
      }
    }
  }
  // Guards the loop itself: bounds that missed part of the block would otherwise pass unnoticed.
  EXPECT_EQ(boxDrawing, 128u);
}

// Runs of printable ASCII are measured eight bytes at a time: a byte at either edge of the printable range,
// or just outside it, at any place in a run, ends it where utf8proc alone ends it.
TEST(CellWidth, AsciiRunsEndAtTheFirstByteOutsideThem) {
  const unsigned char edges[] = {0x00, 0x1b, 0x1f, 0x20, 0x7e, 0x7f, 0x80, 0xc3, 0xff};
  for (const unsigned char edge : edges) {
    // Twenty letters are two groups of eight and a rest of four, so the edge byte visits all
    // places in a full group as well as in the shorter tail.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string line = "abcdefghijklmnopqrst";
      line[at] = static_cast<char>(edge);
      SCOPED_TRACE(testing::PrintToString(line));
      ASSERT_EQ(CellWidth(line), CellWidthByUtf8proc(line));
      for (std::size_t columns = 0; columns <= line.size(); ++columns) {
        ASSERT_EQ(CutToWidth(line, columns), CutToWidthByUtf8proc(line, columns)) << columns << " columns";
      }
    }
  }
}

TEST(CutToWidth, RandomLinesKeepTheCutProperties) {
  // Pieces that open, fill, end and break sequences, and text of every width.
  const std::vector<std::string_view> pieces = {
      "a", "b", " ", "\x1b", "[", "]", "P", "\\", "\x07", "\x18", "3", ";", "m", "\t",
      "\xe4\xb8\xad", "\xcc\x81", "\xe2\x94\x80", "\xff", "\xe2\x82", "\xe2\x80\x8d", "\xf0\x9f\x91\xa8"};
  // The fixed seed and plain remainders give the same lines with any standard library, since the
  // generator's output is laid down by the standard while that of its distributions is not. A
  // failure can thus be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    std::string line;
    const std::size_t count = random() % 24;
    for (std::size_t i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
    const std::size_t columns = random() % 12;
    SCOPED_TRACE(testing::PrintToString(line) + " to " + std::to_string(columns));

    std::string cut;
    const std::size_t cells = AppendCut(cut, line, columns);
    // Not an equality: a wide character at the edge can leave a column unused.
    ASSERT_LE(cells, columns);
    ASSERT_EQ(CellWidth(line), CellWidthByUtf8proc(line));
    ASSERT_EQ(cut, CutToWidthByUtf8proc(line, columns));
    ASSERT_EQ(CellWidth(cut), cells);
    ASSERT_EQ(CutToWidth(cut, columns), cut);
    ASSERT_EQ(std::count(cut.begin(), cut.end(), '\x1b'), std::count(line.begin(), line.end(), '\x1b'));
    if (CellWidth(line) <= columns) {
      ASSERT_EQ(cut, line);
    } else {
      // Only the text before the first escape must be a prefix of the line, because behind an
      // escape dropped text may leave a gap. Without an escape `find` gives npos and the whole cut
      // is compared.
      ASSERT_TRUE(line.starts_with(cut.substr(0, cut.find('\x1b'))));
    }
  }
}

}  // namespace
}  // namespace ui
