#include "chart/chart.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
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

// A finite double has at most 309 integer digits; sign, point and decimals make up the rest.
constexpr std::size_t kLongestFixed = 1 + 309 + 1 + kMaxLabelPrecision;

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

// Writes the escape text of `color`, using up to kEscapeSlack bytes past its end.
constexpr std::size_t kEscapeSlack = sizeof(Escape::text);
char* putEscape(char* out, AnsiColor color) {
  const Escape& escape = kEscapes[color.code];
  std::memcpy(out, escape.text.data(), escape.text.size());
  return out + escape.size;
}

// Label texts of ordinary magnitudes, computed exactly in 64-bit integers: a double is m × 2^e, so
// value × 10^precision is m × 10^precision shifted right by −e, rounded half to even on the exact
// remainder. That is the text to_chars gives, at a tenth of its cost. Returns false, writing
// nothing, for values it does not cover: precision above 3, or magnitudes of 2^53 and more.
bool appendFixedExactly(std::string& out, double value, std::uint64_t precision, std::size_t width) {
  constexpr std::array<std::uint64_t, 4> kScales{1, 10, 100, 1000};
  constexpr int kMantissaBits = 52;
  constexpr int kExponentBias = 1023 + kMantissaBits;
  if (precision >= kScales.size()) return false;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biasedExponent = static_cast<int>((bits >> kMantissaBits) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << kMantissaBits) - 1);
  if (biasedExponent == 0x7FF) return false;

  std::uint64_t digits = 0;
  if (biasedExponent != 0 || fraction != 0) {
    // Subnormals take the same path: their shift is far past 64, so they round to 0.
    const std::uint64_t mantissa = biasedExponent == 0 ? fraction : fraction | (std::uint64_t{1} << kMantissaBits);
    const int exponent = (biasedExponent == 0 ? 1 : biasedExponent) - kExponentBias;
    if (exponent > 0) return false;
    // Below 2^53 × 1000 < 2^63: no overflow.
    const std::uint64_t scaled = mantissa * kScales[precision];
    const int shift = -exponent;
    if (shift == 0) {
      digits = scaled;
    } else if (shift < 64) {
      digits = scaled >> shift;
      const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (remainder > half || (remainder == half && (digits & 1) != 0)) ++digits;
    }
    // From a shift of 64 on, scaled / 2^shift is below a half: the digits stay 0.
  }

  // Digits from the right, at least one before the point, the point after `precision` of them.
  std::array<char, 24> text;
  std::size_t start = text.size();
  for (std::uint64_t written = 0; digits != 0 || written <= precision; ++written) {
    if (written == precision && precision != 0) text[--start] = '.';
    text[--start] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  if (negative) text[--start] = '-';
  const std::size_t length = text.size() - start;
  if (length < width) out.append(width - length, ' ');
  out.append(text.data() + start, length);
  return true;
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

// The texts behind the glyph ids of one chart, so that a cell stores one byte instead of a text.
class GlyphTable {
 public:
  GlyphTable() {
    glyphs_.reserve(kLabel + 1 + kGlyphsPerSet);
    for (const std::string_view text : {" ", "┤", "┼", ""}) append(text);
  }

  // The ids of `set`'s glyphs, registering the set on first use. Throws std::length_error when the
  // ids would no longer fit a GlyphId.
  SeriesGlyphs add(const CharSet& set) {
    for (const auto& [known, glyphs] : sets_) {
      if (known == &set) return glyphs;
    }
    if (glyphs_.size() + kGlyphsPerSet > kMaxGlyphs) throw std::length_error("too many glyph sets in one chart");
    const SeriesGlyphs glyphs{idOf(set.Horizontal), idOf(set.VerticalLine), idOf(set.ArcDownRight),
                              idOf(set.ArcDownLeft), idOf(set.ArcUpRight),   idOf(set.ArcUpLeft),
                              idOf(set.EndCap),     idOf(set.StartCap)};
    sets_.emplace_back(&set, glyphs);
    return glyphs;
  }

  // Writes glyph `id` at `out`, using up to kGlyphSlack bytes past its end, and returns its end.
  char* write(char* out, GlyphId id) const {
    const Glyph& glyph = glyphs_[id];
    if (glyph.text.size() > glyph.bytes.size()) return put(out, glyph.text);
    // One fixed-size store is much cheaper than a memcpy call of three bytes.
    std::memcpy(out, glyph.bytes.data(), glyph.bytes.size());
    return out + glyph.text.size();
  }

  [[nodiscard]] std::size_t longest() const {
    std::size_t longest = 0;
    for (const Glyph& glyph : glyphs_) longest = std::max(longest, glyph.text.size());
    return longest;
  }

  static constexpr std::size_t kGlyphSlack = 4;

 private:
  struct Glyph {
    std::string_view text;
    std::array<char, kGlyphSlack> bytes{};
  };

  static constexpr std::size_t kGlyphsPerSet = sizeof(SeriesGlyphs) / sizeof(GlyphId);
  static constexpr std::size_t kMaxGlyphs = std::size_t{std::numeric_limits<GlyphId>::max()} + 1;

  void append(std::string_view text) {
    Glyph glyph{text, {}};
    std::memcpy(glyph.bytes.data(), text.data(), std::min(text.size(), glyph.bytes.size()));
    glyphs_.push_back(glyph);
  }

  GlyphId idOf(std::string_view text) {
    append(text);
    return static_cast<GlyphId>(glyphs_.size() - 1);
  }

  std::vector<Glyph> glyphs_;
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

// A fresh grid cell, blank in the default colour: all zero bytes, so calloc makes a fresh grid.
// Assembly reads written cells only, but a grid without unset cells cannot leak stale bytes.
constexpr cell kFreshCell{kBlank, Default};
static_assert(std::bit_cast<std::uint16_t>(kFreshCell) == 0, "a fresh cell must be all zero bytes");

struct FreeCells {
  void operator()(cell* cells) const { std::free(cells); }
};

// The grid `plot`: rows of `columns` cells, row 0 at the top. Beside the cells it records which ones
// have been written, so that a row, mostly blank, is assembled by going from written cell to written
// cell instead of looking at every cell.
class Grid {
 public:
  Grid(std::int64_t columns, std::int64_t rowCount)
      : columns_(columns),
        rowCount_(rowCount),
        wordsPerRow_((columns + kBitsPerWord - 1) / kBitsPerWord),
        // cell is an aggregate, so calloc creates the cells, fresh, without a store per cell.
        cells_(static_cast<cell*>(std::calloc(static_cast<std::size_t>(columns * rowCount), sizeof(cell)))),
        written_(static_cast<std::size_t>(wordsPerRow_ * rowCount)) {
    if (!cells_) throw std::bad_alloc();
  }

  void set(std::int64_t row, std::int64_t column, cell value) {
    cells_[static_cast<std::size_t>(row * columns_ + column)] = value;
    written_[static_cast<std::size_t>(row * wordsPerRow_ + column / kBitsPerWord)] |= std::uint64_t{1}
                                                                                     << (column % kBitsPerWord);
  }

  [[nodiscard]] cell at(std::int64_t row, std::int64_t column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  // Bit c % 64 of word c / 64 is set when cell c of `row` has been written.
  [[nodiscard]] std::span<const std::uint64_t> written(std::int64_t row) const {
    return std::span<const std::uint64_t>(written_).subspan(static_cast<std::size_t>(row * wordsPerRow_),
                                                            static_cast<std::size_t>(wordsPerRow_));
  }

  [[nodiscard]] std::int64_t columns() const { return columns_; }
  [[nodiscard]] std::int64_t rowCount() const { return rowCount_; }

  static constexpr std::int64_t kBitsPerWord = 64;

 private:
  std::int64_t columns_;
  std::int64_t rowCount_;
  std::int64_t wordsPerRow_;
  std::unique_ptr<cell[], FreeCells> cells_;
  std::vector<std::uint64_t> written_;
};

void drawSeries(Grid& grid, const Scale& scale, const config& cfg, std::span<const double> values, AnsiColor color,
                const SeriesGlyphs& glyphs) {
  // Every non-NaN value lies between the minimum and the maximum, and round keeps that order, so its
  // height is within 0..rows and its integer conversion cannot overflow.
  const auto heightOf = [&](double value) {
    return static_cast<std::int64_t>(round(value * scale.ratio)) - scale.intmin2;
  };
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

// Writes `count` blanks, using up to kBlankSlack bytes past their end.
constexpr std::size_t kBlankSlack = 8;
char* putBlanks(char* out, std::int64_t count) {
  constexpr std::array<char, kBlankSlack> kBlanks{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (std::int64_t written = 0; written < count; written += static_cast<std::int64_t>(kBlankSlack)) {
    std::memcpy(out + written, kBlanks.data(), kBlanks.size());
  }
  return out + count;
}

// No drawn glyph is a blank, so the cells written are exactly the cells whose Text is not blank.
constexpr bool isBlankFree(const CharSet& set) {
  for (const std::string_view glyph : {set.Horizontal, set.VerticalLine, set.ArcDownRight, set.ArcDownLeft,
                                       set.ArcUpRight, set.ArcUpLeft, set.EndCap, set.StartCap}) {
    if (glyph == " ") return false;
  }
  return true;
}
static_assert(isBlankFree(DefaultCharSet), "a blank glyph would be taken for a written cell");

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

std::string assemble(const Grid& grid, const Labels& labels, const GlyphTable& glyphs, const config& cfg) {
  const auto columns = static_cast<std::size_t>(grid.columns());
  const auto rowCount = static_cast<std::size_t>(grid.rowCount());
  // No row can be longer than this: a label, then every cell with a glyph behind a colour escape.
  const std::size_t rowBound = labels.longest() + columns * (glyphs.longest() + kLongestEscape) + kLongestEscape;
  std::string lines;
  lines.reserve(rowCount * rowBound + (rowCount - 1) * cfg.LineEnding.size());
  // Rows are written through a raw pointer into a scratch row, then appended whole.
  const std::size_t slack = std::max({GlyphTable::kGlyphSlack, kBlankSlack, kEscapeSlack});
  const auto rowText = std::make_unique_for_overwrite<char[]>(rowBound + slack);

  for (std::int64_t w = 0; w < grid.rowCount(); ++w) {
    if (w > 0) lines += cfg.LineEnding;
    const std::int64_t last = lastCharIndex(grid, w);
    const std::span<const std::uint64_t> written = grid.written(w);

    char* out = rowText.get();
    AnsiColor current = Default;
    std::int64_t next = 0;  // the first cell not yet written out
    for (std::int64_t word = 0; word * Grid::kBitsPerWord <= last; ++word) {
      for (std::uint64_t bits = written[static_cast<std::size_t>(word)]; bits != 0; bits &= bits - 1) {
        const std::int64_t column = word * Grid::kBitsPerWord + std::countr_zero(bits);
        if (column > next) {
          // The cells in between were never written: blanks in the default colour.
          if (current != Default) {
            current = Default;
            out = putEscape(out, current);
          }
          out = putBlanks(out, column - next);
        }
        const cell c = grid.at(w, column);
        if (c.Color != current) {
          current = c.Color;
          out = putEscape(out, current);
        }
        out = c.Text == kLabel ? put(out, labels.row(w)) : glyphs.write(out, c.Text);
        next = column + 1;
      }
    }
    if (current != Default) out = putEscape(out, Default);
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
  if (appendFixedExactly(out, value, precision, width)) return;
  if (precision > kMaxLabelPrecision) throw std::invalid_argument("label precision above 325");
  // Left uninitialised: to_chars writes what is read, and zeroing 636 bytes per label would cost more
  // than formatting it.
  std::array<char, kLongestFixed> text;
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

  Grid grid(lenMax + cfg.Offset, scale->rows + 1);
  const Labels labels(*scale);
  for (std::int64_t w = 0; w < grid.rowCount(); ++w) {
    const auto labelLength = static_cast<std::int64_t>(labels.row(w).size());
    grid.set(w, std::max<std::int64_t>(cfg.Offset - labelLength, 0), {kLabel, cfg.LabelColor});
    grid.set(w, cfg.Offset - 1, {kAxis, cfg.AxisColor});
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
