/*
 * Checks how text input becomes numbers, rows and series names, first token by token through
 * ParseNumber and then through a whole Reader. A Reader takes its input in pieces through Feed,
 * hands each finished row to a Collector that keeps it as text, and needs a Finish at the end for
 * a last line without a break. Results are then compared as one value of rows and counts, so a
 * wrong count fails a case just as a wrong row does. The same inputs are also fed in two pieces or
 * byte by byte, which must change nothing. The program replaces the global allocation functions so
 * that the last test can compare the allocation count before and after a long input.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "plot/input/reader.h"

// Heap allocations of this test program, counted so that a test can show the reader takes none however
// long its input is.
namespace {
// Counts for the whole program, GoogleTest and the collectors included, so only the difference
// between two readings around a stretch of code means anything.
std::atomic<std::uint64_t> allocations{0};
}  // namespace

// The library's default array and nothrow forms call this one, so what they allocate is counted
// too.
void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like a lack of memory here, so a request for
  // nothing asks for one byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Both forms must be replaced along with operator new: the memory comes from malloc and has to go
// back through free, whether or not the caller passes a size.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace plot {
namespace {

using namespace std::string_view_literals;

// A value in its shortest exact form, "nan" for a gap, so that rows compare as text and NaN equals NaN.
std::string NumberText(double value) {
  // Handled apart because to_chars may write the sign of a NaN, and two gaps must give the same
  // text.
  if (std::isnan(value)) return "nan";
  // The longest shortest form of a double, such as -1.7976931348623157e+308, has 24 characters, so
  // to_chars cannot run out of room and its error code needs no look.
  std::array<char, 32> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

// Joins only the first `count` values, so a row with a gap at its end, "1 nan", stays distinct
// from the shorter row "1".
std::string RowText(const Row& row) {
  std::string text;
  for (std::size_t i = 0; i < row.count; ++i) {
    if (i > 0) text += ' ';
    text += NumberText(row.values[i]);
  }
  return text;
}

// What one input gave in all. The defaulted comparison covers each field, so the expected values
// in the tables below must list rows, numbers, skipped and lines in this order.
struct Result {
  std::vector<std::string> rows;
  std::uint64_t numbers = 0;
  std::uint64_t skipped = 0;
  std::uint64_t lines = 0;
  friend bool operator==(const Result&, const Result&) = default;
};

// GoogleTest finds this by argument-dependent lookup and calls it when a comparison fails, so the
// message shows rows and counts rather than raw bytes.
void PrintTo(const Result& result, std::ostream* out) {
  *out << "rows {";
  // The brackets keep the rows {"1 2"} and {"1", "2"} apart in a message.
  for (const std::string& row : result.rows) *out << " [" << row << "]";
  *out << " } numbers " << result.numbers << " skipped " << result.skipped << " lines " << result.lines;
}

// Collects the rows of a reader, checking on the way that every entry past a row's count is a gap.
struct Collector {
  std::vector<std::string> rows;
  void operator()(const Row& row) {
    // Runs inside Feed or Finish, so a failure is reported under the trace of the case being read.
    for (std::size_t i = row.count; i < kMaxSeries; ++i) EXPECT_TRUE(std::isnan(row.values[i])) << "entry " << i;
    rows.push_back(RowText(row));
  }
};

// Finish comes first because it can still hand over a row and change the counts, as for "1\n2 3",
// whose second row only it completes.
Result Finished(Reader& reader, Collector& collector) {
  reader.Finish(collector);
  return {collector.rows, reader.Numbers(), reader.Skipped(), reader.Lines()};
}

// Columns by their field numbers.
std::vector<Column> Fields(const std::vector<std::size_t>& fields) {
  // Field numbers count from 1: {3, 1} on the line "1,2,3" gives the row "3 1". The name stays
  // empty, which leaves the number to choose the field.
  std::vector<Column> columns;
  for (const std::size_t field : fields) columns.push_back({.field = field, .name = {}});
  return columns;
}

// Reads `input` fed in pieces of `piece` bytes (all at once when 0).
Result Read(std::string_view input, const std::vector<Column>& columns = {}, std::size_t piece = 0) {
  Reader reader(columns);
  Collector collector;
  // A piece longer than the input makes the loop run once. For an empty input it does not run at
  // all, and the result rests on Finish alone.
  if (piece == 0) piece = input.size() + 1;
  for (std::size_t at = 0; at < input.size(); at += piece) reader.Feed(input.substr(at, piece), collector);
  return Finished(reader, collector);
}

TEST(ParseNumberTest, NumbersAreWholeDecimalOrExponentTokens) {
  struct Case {
    std::string_view token;
    double value;
  };
  // 9007199254740993 is 2^53 + 1, which no double holds; it lies halfway between two doubles and
  // goes to the even one, ending in 992. 4.9e-324 is the smallest double above zero and must not
  // be taken for an underflow.
  const Case cases[] = {
      {"0", 0},         {"7", 7},       {"-1.5", -1.5},    {"+2", 2},       {"3e-4", 3e-4},
      {".5", 0.5},      {"1.", 1},      {"-.5", -0.5},     {"+.5e1", 5},    {"1E5", 1e5},
      {"1e+5", 1e5},    {"007", 7},     {"-0", -0.0},      {"1e308", 1e308}, {"4.9e-324", 4.9e-324},
      {"0.1", 0.1},     {"0.3", 0.3},   {"123456789012345", 123456789012345.0},
      {".000000000000001", 1e-15},       {"9007199254740993", 9007199254740992.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    const std::optional<double> number = ParseNumber(c.token);
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(*number, c.value);
    // -0.0 equals 0.0, so the comparison above would let a lost sign through.
    EXPECT_EQ(std::signbit(*number), std::signbit(c.value));
  }
}

// Decimals of up to 15 digits take a shorter road than longer ones; both give the nearest double, as
// std::from_chars does.
TEST(ParseNumberTest, DecimalsReadAsFromCharsReadsThem) {
  // A fixed start gives the same 50,000 tokens on every run, so a failure can be repeated.
  std::uint64_t state = 1;
  const auto next = [&state](std::uint64_t below) {
    // The product wraps modulo 2^64, as unsigned arithmetic does. The low bits of such a generator
    // repeat after short periods, so the shift by 33 draws on the upper 31 bits only.
    state = state * 6364136223846793005U + 1442695040888963407U;
    return (state >> 33) % below;
  };
  for (int i = 0; i < 50'000; ++i) {
    std::string token = next(2) == 0 ? "" : "-";
    // From 1 to 17 digits, which falls on both sides of the 15 where the way of reading changes.
    const std::uint64_t digits = 1 + next(17);
    // From 0 to digits + 1. With 3 digits, 0 gives ".123" and 2 gives "12.3", while 3 and 4 are
    // never reached by the loop and give a whole number.
    const std::uint64_t point = next(digits + 2);
    for (std::uint64_t d = 0; d < digits; ++d) {
      if (d == point) token += '.';
      token += static_cast<char>('0' + next(10));
    }
    SCOPED_TRACE(token);
    double expected = 0;
    // The reference accepts no leading '+', which is why the tokens are made with '-' or no sign.
    ASSERT_EQ(std::from_chars(token.data(), token.data() + token.size(), expected).ec, std::errc());
    const std::optional<double> number = ParseNumber(token);
    ASSERT_TRUE(number.has_value());
    // Comparing bits catches an error in the last place and also tells -0 from 0, which random
    // tokens such as "-0" can produce.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*number), std::bit_cast<std::uint64_t>(expected));
  }
}

TEST(ParseNumberTest, NanInAnyCaseWithASignIsAGap) {
  for (const std::string_view token : {"nan", "NaN", "NAN", "-nan", "+nAn"}) {
    SCOPED_TRACE(token);
    const std::optional<double> number = ParseNumber(token);
    ASSERT_TRUE(number.has_value());
    EXPECT_TRUE(std::isnan(*number));
  }
}

TEST(ParseNumberTest, EverythingElseIsNotANumber) {
  // The sv suffix keeps the length of each literal, so "1\0" is a token of two bytes; read as a C
  // string it would end at the NUL and be the number 1. Values out of range, 1e999 and 1e-999, are
  // refused rather than turned into infinity or zero.
  for (const std::string_view token :
       {""sv, "+"sv, "-"sv, "."sv, "+."sv, "e5"sv, "1e"sv, "1e+"sv, "inf"sv, "-inf"sv, "Infinity"sv, "nan(1)"sv,
        "nana"sv, "na"sv, "12ms"sv, "0x10"sv, "1e999"sv, "-1e999"sv, "1e-999"sv, "--1"sv, "+-1"sv, "++1"sv,
        "1.5.5"sv, "1,5"sv, " 1"sv, "1 "sv, "1\0"sv, "\xff"sv, "one"sv}) {
    // PrintToString escapes bytes such as NUL and \xff, which would otherwise garble the trace.
    SCOPED_TRACE(testing::PrintToString(std::string(token)));
    EXPECT_FALSE(ParseNumber(token).has_value());
  }
}

TEST(ParseNumberTest, ATokenLongerThanTheLongestNumberKeptIsNotANumber) {
  // The limit is inclusive: exactly kMaxTokenLength digits are still a number, and one digit more
  // is not.
  const std::string longest(kMaxTokenLength, '1');
  ASSERT_TRUE(ParseNumber(longest).has_value());
  EXPECT_EQ(*ParseNumber(longest), std::stod(longest));
  EXPECT_FALSE(ParseNumber(longest + "1").has_value());
}

TEST(ReaderTest, LinesGiveRows) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::vector<std::size_t> columns;
    Result expected;
  };
  // The first eight numbers fill the row; 9, x and 10 are then the three skipped fields.
  const std::string ninth_field = "1 2 3 4 5 6 7 8 9 x 10\n";
  const std::string longest(kMaxTokenLength, '9');
  // Two long tokens side by side, one at the limit and one a digit over it. The second is skipped
  // and takes no slot, so the 2 after it becomes the third value.
  const std::string longest_line = "1 " + longest + " " + longest + "9 2\n";
  // A nan counts among the numbers, while a gap from a missing or unreadable column does not. A
  // field taken by two columns counts once. Cases that expect skipped words alone on a line put a
  // line with a number first, since a first line of words alone would be a header and add nothing
  // to the skipped count.
  const Case cases[] = {
      {"a number a line", "1\n2\n3\n", {}, {{"1", "2", "3"}, 3, 0, 3}},
      {"every separator", "1 2\t3,4;5\n", {}, {{"1 2 3 4 5"}, 5, 0, 1}},
      {"a run of separators is one", "1 ,;\t ,2\n", {}, {{"1 2"}, 2, 0, 1}},
      {"separators around the line", " \t1, \n", {}, {{"1"}, 1, 0, 1}},
      {"CRLF line ends", "1,2\r\n3\r\n", {}, {{"1 2", "3"}, 3, 0, 2}},
      {"a lone CR separates", "1\r2\n", {}, {{"1 2"}, 2, 0, 1}},
      {"a header line and blank lines give no row", "time value\n\n \t\n1 2\n", {}, {{"1 2"}, 2, 0, 4}},
      {"a non-number takes no slot", "a 1 b 2\n", {}, {{"1 2"}, 2, 2, 1}},
      {"nan is a gap in its place", "1 nan 3\n", {}, {{"1 nan 3"}, 3, 0, 1}},
      {"a line of only nan gives a row", "NaN\n", {}, {{"nan"}, 1, 0, 1}},
      {"numbers past the last series are skipped", ninth_field, {}, {{"1 2 3 4 5 6 7 8"}, 8, 3, 1}},
      {"not numbers", "0\ninf 12ms 0x10 1e999 -\n", {}, {{"0"}, 1, 5, 2}},
      {"fewer numbers than the line before", "1 2 3\n4\n", {}, {{"1 2 3", "4"}, 4, 0, 2}},
      {"no final line break", "1\n2 3", {}, {{"1", "2 3"}, 3, 0, 2}},
      {"a last line of separators only", "1\n  ", {}, {{"1"}, 1, 0, 2}},
      {"no input", "", {}, {{}, 0, 0, 0}},
      {"empty lines", "\n\n", {}, {{}, 0, 0, 2}},
      {"NUL in a token and alone", "1\0 2\n\0\n"sv, {}, {{"2"}, 1, 2, 2}},
      {"invalid UTF-8", "\xff\xfe 3 \xc3\x28 4\xc3\n", {}, {{"3"}, 1, 3, 1}},
      {"a token of the longest number kept", longest_line, {}, {{"1 " + NumberText(std::stod(longest)) + " 2"}, 3, 1, 1}},
      {"columns in the order given", "a,b,c\n1,2,3\n", {3, 1}, {{"3 1"}, 2, 0, 2}},
      {"a missing column is a gap", "1 2\n", {1, 3}, {{"1 nan"}, 1, 0, 1}},
      {"a column that is not a number is a gap", "1 x 3\n", {2, 3}, {{"nan 3"}, 1, 1, 1}},
      {"other fields are not read", "x 1 y\n", {2}, {{"1"}, 1, 0, 1}},
      {"no selected number gives no row", "1 y\n1\n", {2}, {{}, 0, 1, 2}},
      {"nan in a column", "nan 1\n", {1}, {{"nan"}, 1, 0, 1}},
      {"a column past the ninth field", "1 2 3 4 5 6 7 8 9 10\n", {10, 1}, {{"10 1"}, 2, 0, 1}},
      {"exponents in columns given lowest first", "1e3 x 2e3\n", {1, 3}, {{"1000 2000"}, 2, 0, 1}},
      {"a column taken twice", "5 6\n", {2, 2}, {{"6 6"}, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.input, Fields(c.columns)), c.expected);
  }
}

// The rows, counts and names of an input do not depend on where its pieces end: every split into two
// pieces, and pieces of one byte, give what the whole does, and each row comes from the Feed that brings its
// line end.
TEST(ReaderTest, PiecesGiveWhatTheWholeGives) {
  const std::string overlong(kMaxTokenLength + 5, '7');
  // Puts the hard places for a cut into one input: a CRLF, a blank line, an exponent, tokens at
  // and over the length limit, more than eight fields, and a last line with no break.
  const std::string input = "t v\r\n1,2;3\n\n-4.5e1 nan x " + overlong + "\n" + std::string(kMaxTokenLength, '1') +
                            " 1 2 3 4 5 6 7 8 9\n.5 6";
  struct Case {
    std::string_view name;
    std::vector<Column> columns;
  };
  const Case cases[] = {
      {"every field", {}},
      {"columns 4,1", Fields({4, 1})},
      {"columns 4,v", {{.field = 4, .name = {}}, {.field = 0, .name = "v"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader whole_reader(c.columns);
    Collector whole_collector;
    whole_reader.Feed(input, whole_collector);
    const Result whole = Finished(whole_reader, whole_collector);
    // The header and the blank line give no row; the other four lines give one each under all
    // three column choices. Without this check, an input that gave nothing would agree with
    // itself.
    ASSERT_EQ(whole.rows.size(), 4U);
    ASSERT_TRUE(whole_reader.HeaderRead());
    const std::vector<std::string> names = whole_reader.Names();
    // Both ends are included, so one of the two pieces is empty at the first and the last split,
    // and an empty Feed must change nothing.
    for (std::size_t split = 0; split <= input.size(); ++split) {
      SCOPED_TRACE(split);
      Reader reader(c.columns);
      Collector collector;
      reader.Feed(std::string_view(input).substr(0, split), collector);
      reader.Feed(std::string_view(input).substr(split), collector);
      ASSERT_EQ(Finished(reader, collector), whole);
      ASSERT_EQ(reader.Names(), names);
    }
    Reader reader(c.columns);
    Collector collector;
    std::size_t rows_before = 0;
    for (const char byte : input) {
      reader.Feed(std::string_view(&byte, 1), collector);
      const std::size_t rows_now = collector.rows.size();
      // Only a line end may bring a row. A line end itself goes unchecked, as the header and the
      // blank line bring none. The last row, "0.5 6", comes from Finish after the loop.
      if (byte != '\n') {
        EXPECT_EQ(rows_now, rows_before);
      }
      rows_before = rows_now;
    }
    EXPECT_EQ(Finished(reader, collector), whole);
    EXPECT_EQ(reader.Names(), names);
  }
}

// The first line that holds a field names the series when none of its fields is a number: a CSV header.
// Each case is read whole and a byte at a time, which must agree.
TEST(ReaderTest, AFirstLineOfWordsNamesTheSeries) {
  struct Case {
    std::string_view name;
    std::string input;
    std::vector<Column> columns;
    std::vector<std::string> rows;
    std::uint64_t skipped;
    std::vector<std::string> names;  // none: no header line
    std::optional<MissingColumn> missing;
  };
  // Field 0 is no field, as numbering starts at 1, so it goes with a column that is chosen by
  // name.
  const auto byName = [](std::string name) { return Column{.field = 0, .name = std::move(name)}; };
  const auto byNumber = [](std::size_t field) { return Column{.field = field, .name = {}}; };
  // The two bytes of é would fall on either side of the limit of kMaxNameLength bytes. Half a
  // character must not be kept, so the name ends one byte short of the limit.
  const std::string long_name = std::string(kMaxNameLength - 1, 'x') + "\u00e9z";  // the é would be cut
  // One number is enough to make the first line data, as in "eth0: 100 7", where the word then
  // counts as skipped. A column whose name is not found keeps an empty name in its place, and no
  // row is given after that.
  const Case cases[] = {
      {"a CSV header, its words not skipped", "time,rx,tx\n1,2,3\n", {}, {"1 2 3"}, 0, {"time", "rx", "tx"}, {}},
      {"after blank lines", "\n \t\n a b \n1 2\n", {}, {"1 2"}, 0, {"a", "b"}, {}},
      {"a first line with a number is no header", "eth0: 100 7\n", {}, {"100 7"}, 1, {}, {}},
      {"nan is a number too", "nan x\n", {}, {"nan"}, 1, {}, {}},
      {"a later line of words is skipped", "1\na b\n2\n", {}, {"1", "2"}, 2, {}, {}},
      {"eight names at most", "a b c d e f g h i\n", {}, {}, 0, {"a", "b", "c", "d", "e", "f", "g", "h"}, {}},
      {"a header alone, without a line break", "a b", {}, {}, 0, {"a", "b"}, {}},
      {"names kept raw, cut at a character boundary", "\x1b[2J " + long_name + "\n", {}, {}, 0,
       {"\x1b[2J", std::string(kMaxNameLength - 1, 'x')}, {}},
      {"columns by number take their fields' names", "a b c\n1 2 3\n", {byNumber(3), byNumber(1)}, {"3 1"}, 0,
       {"c", "a"}, {}},
      {"a column past the header's fields has no name", "a b\n1 2 3\n", {byNumber(3), byNumber(1)}, {"3 1"}, 0,
       {"", "a"}, {}},
      {"columns by name", "iface rx_bytes tx_bytes\neth0 10 20\n", {byName("tx_bytes"), byName("rx_bytes")},
       {"20 10"}, 0, {"tx_bytes", "rx_bytes"}, {}},
      {"names and numbers mixed", "iface rx_bytes tx_bytes\neth0 10 20\n", {byNumber(3), byName("rx_bytes")},
       {"20 10"}, 0, {"tx_bytes", "rx_bytes"}, {}},
      {"the first field of a name given twice", "a a\n1 2\n", {byName("a")}, {"1"}, 0, {"a"}, {}},
      {"a name the header lacks: nothing more is read", "a b\n1 2\n", {byNumber(1), byName("c")}, {}, 0, {"a", ""},
       MissingColumn{.name = "c", .headerRead = true}},
      {"a name without a header line", "x 1 2\n3\n", {byName("x")}, {}, 0, {},
       MissingColumn{.name = "x", .headerRead = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader whole(c.columns);
    Collector whole_rows;
    whole.Feed(c.input, whole_rows);
    const Result whole_result = Finished(whole, whole_rows);
    EXPECT_EQ(whole_result.rows, c.rows);
    EXPECT_EQ(whole.Skipped(), c.skipped);
    // Every case with a header expects at least one entry in names, so an empty list stands for no
    // header.
    EXPECT_EQ(whole.HeaderRead(), !c.names.empty());
    EXPECT_EQ(whole.Names(), c.names);
    EXPECT_EQ(whole.Missing(), c.missing);

    Reader bytewise(c.columns);
    Collector bytewise_rows;
    std::uint64_t skipped = 0;
    for (const char byte : c.input) {
      bytewise.Feed(std::string_view(&byte, 1), bytewise_rows);
      // Words on the first line count as skipped only if a number turns up there. Until that is
      // settled they must not show in the count, or it would have to drop again when the line
      // proves to be a header.
      EXPECT_GE(bytewise.Skipped(), skipped) << "the count of skipped words never goes back";
      skipped = bytewise.Skipped();
    }
    EXPECT_EQ(Finished(bytewise, bytewise_rows), whole_result) << "a byte at a time";
    EXPECT_EQ(bytewise.Names(), c.names) << "a byte at a time";
    EXPECT_EQ(bytewise.Missing(), c.missing) << "a byte at a time";
  }
}

// However long a line or a token goes on, the reader keeps no more of it: it allocates nothing while fed
// 100 MB, and the input goes on being read as it should afterwards.
TEST(ReaderTest, OverlongLinesAndTokensTakeNoMemory) {
  // 100 MB in pieces of a whole number of 3-byte patterns.
  constexpr std::size_t kPiece = 64 * 1024 / 3 * 3;
  // kPiece is 65535 bytes, the most under 64 KiB that 3 divides, so a pattern never straddles two
  // pieces. The division gives 1600 and the 1 added makes 1601 pieces, just over 100 MB.
  constexpr std::size_t kPieces = 100 * 1024 * 1024 / kPiece + 1;
  constexpr std::uint64_t kPatterns = kPieces * kPiece / 3;
  struct Case {
    std::string_view name;
    std::string_view first;  // fed before the long line
    std::string_view pattern;
    Result expected;
  };
  // In the line of numbers each pattern is one token: eight fill the row and the other kPatterns -
  // 8 are skipped. The digits run on as a single token, which counts as one skipped field after
  // the line "0", but as a header when it is the first line.
  const Case cases[] = {
      {"a line of numbers", "", "12 ", {{"12 12 12 12 12 12 12 12", "5"}, 9, kPatterns - 8, 2}},
      {"a token of digits", "0\n", "111", {{"0", "5"}, 2, 1, 3}},
      {"a header line of one token", "", "111", {{"5"}, 1, 0, 2}},
      {"a header line of words", "", "ab ", {{"5"}, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string piece;
    while (piece.size() < kPiece) piece += c.pattern;
    Reader reader;
    Collector collector;
    // Fed before the count is taken, because the row it gives makes the collector allocate.
    reader.Feed(c.first, collector);
    const std::uint64_t allocations_before = allocations;
    for (std::size_t i = 0; i < kPieces; ++i) reader.Feed(piece, collector);
    // Checked before the line end is fed: that brings a row, and storing its text allocates in the
    // collector, not in the reader.
    EXPECT_EQ(allocations - allocations_before, 0U);
    reader.Feed("\n5\n", collector);
    EXPECT_EQ(Finished(reader, collector), c.expected);
  }
}

}  // namespace
}  // namespace plot
