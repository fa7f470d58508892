#include "chart/chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/internal.h"

namespace chart {
namespace {

// 2^63 as a double: the first value a signed 64-bit integer cannot hold.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Label precision reaches its maximum, 325, at the smallest positive double (≈ 4.9e-324), and a
// finite double has at most 309 integer digits; sign and point make up the rest.
constexpr std::size_t kLongestFixed = 1 + 309 + 1 + 325;

// Glyphs every chart shares; the series glyphs are numbered after them.
constexpr GlyphId kBlank = 0;
constexpr GlyphId kAxis = 1;
constexpr GlyphId kOrigin = 2;
constexpr GlyphId kLabel = 3;

bool fitsInt64(double value) { return value >= -kTwoTo63 && value < kTwoTo63; }

// Whether a grid of `rowCount` rows of `lenMax` + `offset` cells stays within kMaxChartCells.
bool gridFits(std::int64_t rowCount, std::int64_t lenMax, std::int64_t offset) {
  // Each factor alone is checked first so that the product cannot overflow.
  if (lenMax > kMaxChartCells || offset > kMaxChartCells) return false;
  return rowCount * (lenMax + offset) <= kMaxChartCells;
}

std::size_t fixedLength(double value, std::uint64_t precision) {
  std::string text;
  appendFixed(text, value, precision, 0);
  return text.size();
}

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The glyph ids one series draws with.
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

// The texts behind the glyph ids of one chart, so that a cell stores two bytes instead of a text.
class GlyphTable {
 public:
  GlyphTable() : texts_{" ", "┤", "┼", ""} {}

  // The ids of `set`'s glyphs, registering the set on first use.
  SeriesGlyphs add(const CharSet& set) {
    for (const auto& [known, glyphs] : sets_) {
      if (known == &set) return glyphs;
    }
    const SeriesGlyphs glyphs{idOf(set.Horizontal), idOf(set.VerticalLine), idOf(set.ArcDownRight),
                              idOf(set.ArcDownLeft), idOf(set.ArcUpRight),   idOf(set.ArcUpLeft),
                              idOf(set.EndCap),     idOf(set.StartCap)};
    sets_.emplace_back(&set, glyphs);
    return glyphs;
  }

  [[nodiscard]] std::string_view text(GlyphId id) const { return texts_[id]; }

  [[nodiscard]] std::size_t longest() const {
    std::size_t longest = 0;
    for (const std::string_view text : texts_) longest = std::max(longest, text.size());
    return longest;
  }

 private:
  GlyphId idOf(std::string_view text) {
    // A glyph that is exactly a blank is a blank cell, so it is dropped at the end of a row.
    if (text == texts_[kBlank]) return kBlank;
    texts_.push_back(text);
    return static_cast<GlyphId>(texts_.size() - 1);
  }

  std::vector<std::string_view> texts_;
  std::vector<std::pair<const CharSet*, SeriesGlyphs>> sets_;
};

// Every row's value label, kept one after another in a single buffer.
class Labels {
 public:
  explicit Labels(const Scale& scale) {
    const std::uint64_t precision = labelPrecision(scale.minimum, scale.maximum);
    const std::size_t maxWidth =
        std::max(fixedLength(scale.maximum, precision), fixedLength(scale.minimum, precision));
    const auto rowCount = static_cast<std::size_t>(scale.rows) + 1;
    text_.reserve(rowCount * (maxWidth + 1));
    ends_.reserve(rowCount);
    for (std::int64_t row = 0; row <= scale.rows; ++row) {
      const std::size_t start = text_.size();
      appendFixed(text_, rowMagnitude(scale, row), precision, maxWidth + 1);
      ends_.push_back(text_.size());
      longest_ = std::max(longest_, text_.size() - start);
    }
  }

  [[nodiscard]] std::string_view row(std::int64_t row) const {
    const auto index = static_cast<std::size_t>(row);
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(start, ends_[index] - start);
  }

  [[nodiscard]] std::size_t longest() const { return longest_; }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
  std::size_t longest_ = 0;
};

// The grid `plot`: rows of `columns` cells, row 0 at the top.
struct Grid {
  std::int64_t columns;
  std::int64_t rowCount;
  std::vector<cell> cells;

  cell& at(std::int64_t row, std::int64_t column) { return cells[static_cast<std::size_t>(row * columns + column)]; }
  [[nodiscard]] const cell* row(std::int64_t row) const { return cells.data() + row * columns; }
};

void drawSeries(Grid& grid, const Scale& scale, const config& cfg, std::span<const double> values, AnsiColor color,
                const SeriesGlyphs& glyphs) {
  // Every non-NaN value lies between the minimum and the maximum, and round keeps that order, so its
  // height is within 0..rows and its integer conversion cannot overflow.
  const auto heightOf = [&](double value) {
    return static_cast<std::int64_t>(round(value * scale.ratio)) - scale.intmin2;
  };
  const auto atHeight = [&](std::int64_t height, std::int64_t column) -> cell& {
    return grid.at(scale.rows - height, column);
  };

  double d0 = values.front();
  std::int64_t y0 = std::isnan(d0) ? 0 : heightOf(d0);
  if (!std::isnan(d0)) atHeight(y0, cfg.Offset - 1) = {kOrigin, cfg.AxisColor};

  for (std::size_t x = 0; x + 1 < values.size(); ++x) {
    const double d1 = values[x + 1];
    const std::int64_t y1 = std::isnan(d1) ? 0 : heightOf(d1);
    const std::int64_t column = cfg.Offset + static_cast<std::int64_t>(x);
    if (std::isnan(d0) && !std::isnan(d1)) {
      atHeight(y1, column) = {glyphs.StartCap, color};
    } else if (!std::isnan(d0) && std::isnan(d1)) {
      atHeight(y0, column) = {glyphs.EndCap, color};
    } else if (!std::isnan(d0)) {
      if (y0 == y1) {
        atHeight(y0, column) = {glyphs.Horizontal, color};
      } else {
        const bool rising = y1 > y0;
        for (std::int64_t y = std::min(y0, y1) + 1; y < std::max(y0, y1); ++y) {
          atHeight(y, column) = {glyphs.VerticalLine, color};
        }
        atHeight(y1, column) = {rising ? glyphs.ArcDownRight : glyphs.ArcUpRight, color};
        atHeight(y0, column) = {rising ? glyphs.ArcUpLeft : glyphs.ArcDownLeft, color};
      }
    }
    d0 = d1;
    y0 = y1;
  }
}

std::string assemble(const Grid& grid, const Labels& labels, const GlyphTable& glyphs, const config& cfg) {
  const auto columns = static_cast<std::size_t>(grid.columns);
  const auto rowCount = static_cast<std::size_t>(grid.rowCount);
  // No row can be longer than this: a label, then every cell with a glyph behind a colour escape.
  const std::size_t rowBound = labels.longest() + columns * (glyphs.longest() + kLongestEscape) + kLongestEscape;
  std::string lines;
  lines.reserve(rowCount * rowBound + (rowCount - 1) * cfg.LineEnding.size());
  // Rows are written through a raw pointer into a scratch row, then appended whole.
  const auto rowText = std::make_unique_for_overwrite<char[]>(rowBound);

  for (std::int64_t w = 0; w < grid.rowCount; ++w) {
    if (w > 0) lines += cfg.LineEnding;
    const cell* const cells = grid.row(w);
    std::int64_t lastCharIndex = grid.columns - 1;
    while (lastCharIndex > 0 && cells[lastCharIndex].Text == kBlank) --lastCharIndex;

    char* out = rowText.get();
    AnsiColor current = Default;
    for (std::int64_t i = 0; i <= lastCharIndex; ++i) {
      const cell c = cells[i];
      if (c.Color != current) {
        current = c.Color;
        out = put(out, escapeText(current));
      }
      if (c.Text == kBlank) {
        *out++ = ' ';
      } else if (c.Text == kLabel) {
        out = put(out, labels.row(w));
      } else {
        out = put(out, glyphs.text(c.Text));
      }
    }
    if (current != Default) out = put(out, escapeText(Default));
    lines.append(rowText.get(), static_cast<std::size_t>(out - rowText.get()));
  }
  return lines;
}

}  // namespace

const CharSet& getCharSet(const config& /*cfg*/, std::size_t /*seriesIndex*/) { return DefaultCharSet; }

std::vector<std::vector<double>> resampleSeries(std::span<const std::span<const double>> data, std::int64_t width) {
  std::size_t lenMax = 0;
  for (const std::span<const double> values : data) lenMax = std::max(lenMax, values.size());

  std::vector<std::vector<double>> resampled;
  resampled.reserve(data.size());
  std::vector<double> padded;
  for (const std::span<const double> values : data) {
    if (values.size() == lenMax) {
      resampled.push_back(interpolateArray(values, width));
      continue;
    }
    // Padding with NaN makes every series cover the same columns; the padding is drawn as a gap.
    padded.assign(values.begin(), values.end());
    padded.resize(lenMax, std::numeric_limits<double>::quiet_NaN());
    resampled.push_back(interpolateArray(padded, width));
  }
  return resampled;
}

std::optional<Scale> fixScale(std::span<const std::span<const double>> series, config& cfg) {
  Scale scale;
  scale.minimum = std::numeric_limits<double>::infinity();
  scale.maximum = -std::numeric_limits<double>::infinity();
  for (const std::span<const double> values : series) {
    const auto [minVal, maxVal] = minMaxFloat64Slice(values);
    if (minVal < scale.minimum) scale.minimum = minVal;
    if (maxVal > scale.maximum) scale.maximum = maxVal;
  }
  scale.interval = std::abs(scale.maximum - scale.minimum);

  if (cfg.Height <= 0) cfg.Height = calculateHeight(scale.interval);
  if (cfg.Offset <= 0) cfg.Offset = 3;

  scale.ratio = scale.interval == 0 ? 1.0 : static_cast<double>(cfg.Height) / scale.interval;
  const double min2 = round(scale.ratio * scale.minimum);
  const double max2 = round(scale.ratio * scale.maximum);
  // Infinite values, a range without any value (NaN row numbers) and ranges too narrow for their
  // magnitude give row numbers no integer holds: no row can be placed.
  if (!fitsInt64(min2) || !fitsInt64(max2)) return std::nullopt;
  if (std::abs(max2 - min2) >= static_cast<double>(kMaxChartRows)) return std::nullopt;

  scale.intmin2 = static_cast<std::int64_t>(min2);
  scale.intmax2 = static_cast<std::int64_t>(max2);
  scale.rows = std::abs(scale.intmax2 - scale.intmin2);
  return scale;
}

std::uint64_t labelPrecision(double minimum, double maximum) {
  std::uint64_t precision = 2;
  const double logMaximum = minimum == 0 && maximum == 0
                                ? -1.0
                                : std::log(std::max(std::abs(maximum), std::abs(minimum))) * kLog10E;
  if (logMaximum < 0) {
    if (std::fmod(logMaximum, 1.0) != 0) {
      precision += static_cast<std::uint64_t>(std::abs(logMaximum));
    } else {
      precision += static_cast<std::uint64_t>(std::abs(logMaximum)) - 1;
    }
  } else if (logMaximum > 2) {
    precision = 0;
  }
  return precision;
}

double rowMagnitude(const Scale& scale, std::int64_t row) {
  if (scale.rows > 0 && scale.interval > 0) {
    return scale.maximum - (static_cast<double>(row) * scale.interval) / static_cast<double>(scale.rows);
  }
  if (scale.interval != 0) return static_cast<double>(scale.intmin2 + row);
  return scale.minimum;
}

void appendFixed(std::string& out, double value, std::uint64_t precision, std::size_t width) {
  std::array<char, kLongestFixed> text{};
  // to_chars rounds the exact binary value (ties to even) and ignores the locale, like "%.*f".
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                                    static_cast<int>(precision));
  const auto length = static_cast<std::size_t>(result.ptr - text.data());
  if (length < width) out.append(width - length, ' ');
  out.append(text.data(), length);
}

std::string plotSeries(std::span<const std::span<const double>> data, config cfg) {
  if (data.empty()) throw std::invalid_argument("Empty slice");

  std::int64_t lenMax = 0;
  for (const std::span<const double> values : data) {
    lenMax = std::max(lenMax, static_cast<std::int64_t>(values.size()));
  }
  std::vector<std::vector<double>> resampled;
  std::vector<std::span<const double>> resampledViews;
  std::span<const std::span<const double>> series = data;
  if (cfg.Width > 0) {
    // Not even one row of this width fits: refuse before resampling allocates it.
    if (cfg.Width > kMaxChartCells) return {};
    resampled = resampleSeries(data, cfg.Width);
    resampledViews.assign(resampled.begin(), resampled.end());
    series = resampledViews;
    lenMax = cfg.Width;
  }

  const std::optional<Scale> scale = fixScale(series, cfg);
  if (!scale || !gridFits(scale->rows + 1, lenMax, cfg.Offset)) return {};

  Grid grid{lenMax + cfg.Offset, scale->rows + 1, {}};
  grid.cells.resize(static_cast<std::size_t>(grid.rowCount * grid.columns));
  const Labels labels(*scale);
  for (std::int64_t w = 0; w < grid.rowCount; ++w) {
    const auto labelLength = static_cast<std::int64_t>(labels.row(w).size());
    grid.at(w, std::max<std::int64_t>(cfg.Offset - labelLength, 0)) = {kLabel, cfg.LabelColor};
    grid.at(w, cfg.Offset - 1) = {kAxis, cfg.AxisColor};
  }

  GlyphTable glyphs;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const AnsiColor color = i < cfg.SeriesColors.size() ? cfg.SeriesColors[i] : Default;
    drawSeries(grid, *scale, cfg, series[i], color, glyphs.add(getCharSet(cfg, i)));
  }
  return assemble(grid, labels, glyphs, cfg);
}

std::string PlotMany(const std::vector<std::vector<double>>& data, std::span<const Option> options) {
  const std::vector<std::span<const double>> series(data.begin(), data.end());
  return plotSeries(series, configure(options));
}

std::string PlotMany(const std::vector<std::vector<double>>& data, std::initializer_list<Option> options) {
  return PlotMany(data, std::span<const Option>(options.begin(), options.size()));
}

std::string Plot(const std::vector<double>& series, std::span<const Option> options) {
  const std::span<const double> only(series);
  return plotSeries(std::span<const std::span<const double>>(&only, 1), configure(options));
}

std::string Plot(const std::vector<double>& series, std::initializer_list<Option> options) {
  return Plot(series, std::span<const Option>(options.begin(), options.size()));
}

}  // namespace chart
