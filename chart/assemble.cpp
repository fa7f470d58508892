#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "chart/assemble.h"
#include "chart/color.h"
#include "chart/row_writer.h"

namespace chart {
namespace {

// Index of the last cell of row `w` whose Text is not blank: its last written cell (or -1).
std::int64_t lastCharIndex(const Grid& grid, std::int64_t w) {
  const std::span<const std::uint64_t> written = grid.written(w);
  for (std::size_t word = written.size(); word-- > 0;) {
    if (written[word] != 0) {
      const int top = std::numeric_limits<std::uint64_t>::digits - 1 - std::countl_zero(written[word]);
      return static_cast<std::int64_t>(word) * Grid::kBitsPerWord + top;
    }
  }
  return -1;
}

}  // namespace

std::string assemble(const Grid& grid, const Labels& labels, const GlyphTable& glyphs, const config& cfg) {
  const auto columns = static_cast<std::size_t>(grid.columns());
  const auto rowCount = static_cast<std::size_t>(grid.rowCount());
  // No row can be longer than this: a label, then every cell with a glyph behind a colour escape.
  const std::size_t rowBound = labels.longest() + columns * (glyphs.longest() + kLongestEscape) + kLongestEscape;
  std::string lines;
  lines.reserve(rowCount * rowBound + (rowCount - 1) * cfg.LineEnding.size());
  RowWriter row(rowBound);

  for (std::int64_t w = 0; w < grid.rowCount(); ++w) {
    if (w > 0) lines += cfg.LineEnding;
    const std::int64_t last = lastCharIndex(grid, w);
    const std::span<const std::uint64_t> written = grid.written(w);

    AnsiColor current = Default;
    std::int64_t next = 0;  // the first cell not yet written out
    for (std::int64_t word = 0; word * Grid::kBitsPerWord <= last; ++word) {
      for (std::uint64_t bits = written[static_cast<std::size_t>(word)]; bits != 0; bits &= bits - 1) {
        const std::int64_t column = word * Grid::kBitsPerWord + std::countr_zero(bits);
        if (column > next) {
          // The cells in between were never written: blanks in the default colour.
          if (current != Default) {
            current = Default;
            row.escape(current);
          }
          row.blanks(column - next);
        }
        const cell c = grid.at(w, column);
        if (c.Color != current) {
          current = c.Color;
          row.escape(current);
        }
        if (c.Text == kLabel) {
          row.text(labels.row(w));
        } else {
          glyphs.write(row, c.Text);
        }
        next = column + 1;
      }
    }
    if (current != Default) row.escape(Default);
    row.finishRow(lines);
  }
  return lines;
}

}  // namespace chart
