// The plotter's input reader on arbitrary bytes, with or without columns (by number or by name), fed in
// pieces cut at arbitrary points: it never crashes, gives the same rows, counts, names and missing column
// however the bytes were cut, its counts never go down, every value is finite or a gap, names are bounded,
// and a whole token that std::from_chars reads as a plain decimal is read as the same double.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "plot/input/reader.h"

namespace {

constexpr std::size_t kMaxPieces = 16;
constexpr std::size_t kMaxColumn = 12;
// Names a column may be asked by: short ones a header line of the corpus may well give.
constexpr std::array<std::string_view, 4> kNames = {"a", "b", "rx", "t"};

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Counts {
  std::uint64_t numbers = 0;
  std::uint64_t skipped = 0;
  std::uint64_t lines = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

Counts CountsOf(const plot::Reader& reader) { return {reader.Numbers(), reader.Skipped(), reader.Lines()}; }

// A row's values as bits, so that gaps compare equal and -0 differs from 0.
std::vector<std::uint64_t> Bits(const plot::Row& row) {
  std::vector<std::uint64_t> bits;
  for (const double value : row.values) bits.push_back(std::isnan(value) ? 1 : std::bit_cast<std::uint64_t>(value));
  bits.push_back(row.count);
  return bits;
}

struct Collected {
  std::vector<std::vector<std::uint64_t>> rows;
  std::uint64_t values = 0;  // the counts of the rows, summed
};

void CheckRow(const plot::Row& row, const std::vector<plot::Column>& columns) {
  Require(columns.empty() ? row.count >= 1 && row.count <= plot::kMaxSeries : row.count == columns.size());
  for (std::size_t i = 0; i < plot::kMaxSeries; ++i) {
    Require(std::isfinite(row.values[i]) || std::isnan(row.values[i]));
    if (i >= row.count) Require(std::isnan(row.values[i]));
  }
}

// A token std::from_chars reads whole, in the plain forms both accept, gives the same double.
void CheckAgainstFromChars(std::string_view token) {
  if (token.empty() || token.size() > plot::kMaxTokenLength) return;
  const std::string_view unsigned_token = token.substr(token.front() == '-' ? 1 : 0);
  if (unsigned_token.empty() || !(std::isdigit(static_cast<unsigned char>(unsigned_token.front())) ||
                                  unsigned_token.front() == '.')) {
    return;
  }
  double expected = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), expected);
  const bool whole = error == std::errc() && end == token.data() + token.size();
  const std::optional<double> number = plot::ParseNumber(token);
  Require(number.has_value() == whole);
  if (whole) Require(std::bit_cast<std::uint64_t>(*number) == std::bit_cast<std::uint64_t>(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Columns and piece lengths come from the end of the input, the bytes read from the rest.
  std::vector<plot::Column> columns(input.ConsumeIntegralInRange<std::size_t>(0, plot::kMaxSeries));
  for (plot::Column& column : columns) {
    if (input.ConsumeBool()) {
      column.name = kNames[input.ConsumeIntegralInRange<std::size_t>(0, kNames.size() - 1)];
    } else {
      column.field = input.ConsumeIntegralInRange<std::size_t>(1, kMaxColumn);
    }
  }
  std::vector<std::size_t> pieceLengths(input.ConsumeIntegralInRange<std::size_t>(0, kMaxPieces));
  for (std::size_t& length : pieceLengths) length = input.ConsumeIntegralInRange<std::size_t>(0, 300);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  CheckAgainstFromChars(bytes);

  plot::Reader whole(columns);
  Collected wholeRows;
  const auto collectWhole = [&](const plot::Row& row) {
    CheckRow(row, columns);
    wholeRows.rows.push_back(Bits(row));
    wholeRows.values += row.count;
  };
  whole.Feed(bytes, collectWhole);
  whole.Finish(collectWhole);

  plot::Reader cut(columns);
  Collected cutRows;
  const auto collectCut = [&](const plot::Row& row) { cutRows.rows.push_back(Bits(row)); };
  std::string_view rest = bytes;
  Counts before;
  const auto feedAndCheckCounts = [&](std::string_view piece) {
    cut.Feed(piece, collectCut);
    const Counts now = CountsOf(cut);
    Require(now.numbers >= before.numbers && now.skipped >= before.skipped && now.lines >= before.lines);
    before = now;
  };
  for (const std::size_t length : pieceLengths) {
    const std::string_view piece = rest.substr(0, length);
    rest.remove_prefix(piece.size());
    feedAndCheckCounts(piece);
  }
  feedAndCheckCounts(rest);
  cut.Finish(collectCut);

  Require(cutRows.rows == wholeRows.rows);
  Require(CountsOf(cut) == CountsOf(whole));
  Require(cut.HeaderRead() == whole.HeaderRead());
  Require(cut.Names() == whole.Names());
  Require(cut.Missing() == whole.Missing());
  for (const std::string& name : whole.Names()) Require(name.size() <= plot::kMaxNameLength);
  Require(whole.Names().size() <= plot::kMaxSeries);
  if (whole.Missing()) {
    // A missing column stops the reading before any row.
    Require(wholeRows.rows.empty());
    return 0;
  }
  // Every line ends at a line feed, and a last one without it ends with the input.
  const auto lineFeeds = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  Require(whole.Lines() == lineFeeds + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0));
  Require(wholeRows.rows.size() <= whole.Lines());
  // Without columns every value taken is one of the counted numbers, and each of them is in a row.
  if (columns.empty()) Require(wholeRows.values == whole.Numbers());
  return 0;
}
