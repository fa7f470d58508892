#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "chart/draw.h"

namespace chart {
namespace {

// A fresh grid cell, blank in the default colour: all zero bytes, so calloc makes a fresh grid.
// Assembly reads written cells only, but a grid without unset cells cannot leak stale bytes.
constexpr cell kFreshCell{kBlank, Default};
static_assert(std::bit_cast<std::uint16_t>(kFreshCell) == 0, "a fresh cell must be all zero bytes");

// No drawn glyph is a blank, so the cells written are exactly the cells whose Text is not blank.
constexpr bool isBlankFree(const CharSet& set) {
  for (const std::string_view glyph : {set.Horizontal, set.VerticalLine, set.ArcDownRight, set.ArcDownLeft,
                                       set.ArcUpRight, set.ArcUpLeft, set.EndCap, set.StartCap}) {
    if (glyph == " ") return false;
  }
  return true;
}
static_assert(isBlankFree(DefaultCharSet), "a blank glyph would be taken for a written cell");

}  // namespace

const CharSet& getCharSet(const config& /*cfg*/, std::size_t /*seriesIndex*/) { return DefaultCharSet; }

GlyphTable::GlyphTable(const CharSet& set) {
  // In the order of their ids: kBlank, kAxis, kOrigin, kLabel (whose text each row brings), then
  // kSeriesGlyphs.
  const std::array<std::string_view, kGlyphs> texts{" ", "┤", "┼", "",
                                                    set.Horizontal, set.VerticalLine, set.ArcDownRight,
                                                    set.ArcDownLeft, set.ArcUpRight, set.ArcUpLeft,
                                                    set.EndCap, set.StartCap};
  for (std::size_t id = 0; id < kGlyphs; ++id) {
    Glyph& glyph = glyphs_[id];
    glyph.text = texts[id];
    std::memcpy(glyph.bytes.data(), glyph.text.data(), std::min(glyph.text.size(), glyph.bytes.size()));
    longest_ = std::max(longest_, glyph.text.size());
  }
}

Grid::Grid(std::int64_t columns, std::int64_t rowCount)
    : columns_(columns),
      rowCount_(rowCount),
      wordsPerRow_((columns + kBitsPerWord - 1) / kBitsPerWord),
      // cell is an aggregate, so calloc creates the cells, fresh, without a store per cell.
      cells_(static_cast<cell*>(std::calloc(static_cast<std::size_t>(columns * rowCount), sizeof(cell)))),
      written_(static_cast<std::size_t>(wordsPerRow_ * rowCount)) {
  if (!cells_) throw std::bad_alloc();
}

namespace {

// Draws `values` with `heightOf` giving the row (from the bottom) of a value that is not NaN.
template <class HeightOf>
void drawWith(Grid& grid, const Scale& scale, const config& cfg, std::span<const double> values, AnsiColor color,
              const SeriesGlyphs& glyphs, HeightOf heightOf) {
  const auto setAtHeight = [&](std::int64_t height, std::int64_t column, cell value) {
    grid.set(scale.rows - height, column, value);
  };

  double d0 = values.front();
  std::int64_t y0 = std::isnan(d0) ? 0 : heightOf(d0);
  if (!std::isnan(d0)) setAtHeight(y0, cfg.Offset - 1, {kOrigin, cfg.AxisColor});

  for (std::size_t x = 0; x + 1 < values.size(); ++x) {
    const double d1 = values[x + 1];
    const std::int64_t y1 = std::isnan(d1) ? 0 : heightOf(d1);
    const std::int64_t column = cfg.Offset + static_cast<std::int64_t>(x);
    if (std::isnan(d0) && !std::isnan(d1)) {
      setAtHeight(y1, column, {glyphs.StartCap, color});
    } else if (!std::isnan(d0) && std::isnan(d1)) {
      setAtHeight(y0, column, {glyphs.EndCap, color});
    } else if (!std::isnan(d0)) {
      if (y0 == y1) {
        setAtHeight(y0, column, {glyphs.Horizontal, color});
      } else {
        const bool rising = y1 > y0;
        for (std::int64_t y = std::min(y0, y1) + 1; y < std::max(y0, y1); ++y) {
          setAtHeight(y, column, {glyphs.VerticalLine, color});
        }
        setAtHeight(y1, column, {rising ? glyphs.ArcDownRight : glyphs.ArcUpRight, color});
        setAtHeight(y0, column, {rising ? glyphs.ArcUpLeft : glyphs.ArcDownLeft, color});
      }
    }
    d0 = d1;
    y0 = y1;
  }
}

}  // namespace

void drawSeries(Grid& grid, const Scale& scale, const config& cfg, std::span<const double> values, AnsiColor color,
                const SeriesGlyphs& glyphs) {
  if (scale.fixed) {
    // Clamped while a double, so that a value far beyond an end (an infinity too) never reaches the
    // integer conversion.
    const auto rows = static_cast<double>(scale.rows);
    drawWith(grid, scale, cfg, values, color, glyphs, [&](double value) {
      const double height = round((value - scale.minimum) * scale.ratio);
      return static_cast<std::int64_t>(height > 0 ? std::min(height, rows) : 0.0);
    });
    return;
  }
  // Every non-NaN value lies between the minimum and the maximum, and round keeps that order, so its
  // height is within 0..rows and its integer conversion cannot overflow.
  drawWith(grid, scale, cfg, values, color, glyphs, [&](double value) {
    return static_cast<std::int64_t>(round(value * scale.ratio)) - scale.intmin2;
  });
}

}  // namespace chart
