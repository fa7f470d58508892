#pragma once
// Drawing: the glyph sets, the grid `plot` of cells, and the series drawn into it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/row_writer.h"
#include "chart/scale.h"

namespace chart {

/// The glyphs one series is drawn with, each a single terminal cell.
struct CharSet {
  std::string_view Horizontal;
  std::string_view VerticalLine;
  std::string_view ArcDownRight;
  std::string_view ArcDownLeft;
  std::string_view ArcUpRight;
  std::string_view ArcUpLeft;
  std::string_view EndCap;
  std::string_view StartCap;
  std::string_view UpRight;
  std::string_view DownHorizontal;
};

inline constexpr CharSet DefaultCharSet{"─", "│", "╭", "╮", "╰", "╯", "╴", "╶", "└", "┬"};

/// The glyph set of series `seriesIndex`: every series draws with DefaultCharSet, so one GlyphTable holds
/// the glyphs of a whole chart.
[[nodiscard]] const CharSet& getCharSet(const config& cfg, std::size_t seriesIndex);

/// Index of a cell's text in the chart's GlyphTable, so that a cell stores one byte instead of a text.
using GlyphId = std::uint8_t;

/// Glyphs every chart shares; the series glyphs are numbered after them.
inline constexpr GlyphId kBlank = 0;
inline constexpr GlyphId kAxis = 1;
inline constexpr GlyphId kOrigin = 2;
/// Stands for the row's value label, which the glyph table does not hold.
inline constexpr GlyphId kLabel = 3;

/// One position of the chart grid: a glyph (or the row's label) and its colour, two bytes.
struct cell {
  GlyphId Text = 0;
  AnsiColor Color = Default;
};

/// The glyph ids one series draws with.
struct SeriesGlyphs {
  GlyphId Horizontal;
  GlyphId VerticalLine;
  GlyphId ArcDownRight;
  GlyphId ArcDownLeft;
  GlyphId ArcUpRight;
  GlyphId ArcUpLeft;
  GlyphId EndCap;
  GlyphId StartCap;
};

/// The ids of the series glyphs in a GlyphTable, after the shared ones.
inline constexpr SeriesGlyphs kSeriesGlyphs{kLabel + 1, kLabel + 2, kLabel + 3, kLabel + 4,
                                            kLabel + 5, kLabel + 6, kLabel + 7, kLabel + 8};

/// The texts behind the glyph ids of one chart: the shared glyphs, then those of the series' glyph set.
class GlyphTable {
 public:
  /// The shared glyphs and, under kSeriesGlyphs, those of `set`.
  explicit GlyphTable(const CharSet& set);

  /// Writes glyph `id` to `row`.
  void write(RowWriter& row, GlyphId id) const {
    const Glyph& glyph = glyphs_[id];
    if (glyph.text.size() > glyph.bytes.size()) {
      row.text(glyph.text);
    } else {
      row.block(glyph.bytes, glyph.text.size());
    }
  }

  /// Length in bytes of the longest glyph.
  [[nodiscard]] std::size_t longest() const { return longest_; }

 private:
  // The text, and its first bytes in a block the row writer copies with one store.
  struct Glyph {
    std::string_view text;
    std::array<char, 4> bytes{};
  };

  static constexpr std::size_t kGlyphs = kLabel + 1 + sizeof(SeriesGlyphs) / sizeof(GlyphId);

  std::array<Glyph, kGlyphs> glyphs_{};
  std::size_t longest_ = 0;
};

/// The grid `plot`: rows of `columns` cells, row 0 at the top. Beside the cells it records which ones
/// have been written, so that a row, mostly blank, is assembled by going from written cell to written
/// cell instead of looking at every cell.
class Grid {
 public:
  /// A grid of fresh cells, blank in the default colour. Throws std::bad_alloc when it cannot be had.
  Grid(std::int64_t columns, std::int64_t rowCount);

  void set(std::int64_t row, std::int64_t column, cell value) {
    cells_[static_cast<std::size_t>(row * columns_ + column)] = value;
    written_[static_cast<std::size_t>(row * wordsPerRow_ + column / kBitsPerWord)] |= std::uint64_t{1}
                                                                                     << (column % kBitsPerWord);
  }

  [[nodiscard]] cell at(std::int64_t row, std::int64_t column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  /// Bit c % 64 of word c / 64 is set when cell c of `row` has been written.
  [[nodiscard]] std::span<const std::uint64_t> written(std::int64_t row) const {
    return std::span<const std::uint64_t>(written_).subspan(static_cast<std::size_t>(row * wordsPerRow_),
                                                            static_cast<std::size_t>(wordsPerRow_));
  }

  [[nodiscard]] std::int64_t columns() const { return columns_; }
  [[nodiscard]] std::int64_t rowCount() const { return rowCount_; }

  static constexpr std::int64_t kBitsPerWord = 64;

 private:
  struct FreeCells {
    void operator()(cell* cells) const { std::free(cells); }
  };

  std::int64_t columns_;
  std::int64_t rowCount_;
  std::int64_t wordsPerRow_;
  std::unique_ptr<cell[], FreeCells> cells_;
  std::vector<std::uint64_t> written_;
};

/// Draws `values` (one per column from cfg.Offset on) into `grid` in `color` with `glyphs`, marking
/// the first value on the axis.
void drawSeries(Grid& grid, const Scale& scale, const config& cfg, std::span<const double> values, AnsiColor color,
                const SeriesGlyphs& glyphs);

}  // namespace chart
