#pragma once
// The plotter's input, bytes to points: lines of numbers separated by blanks, tabs, commas or semicolons,
// perhaps under a header line naming the series. Pure: no I/O, no threads, no clock. Memory is bounded
// whatever the input, as no line is kept whole: a token is parsed where it lies in the bytes fed, only a
// token cut by the end of a Feed is copied, into a buffer of kMaxTokenLength bytes, and a header line
// leaves at most kMaxNameLength bytes of each series' name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

/// Most series one input line feeds.
inline constexpr std::size_t kMaxSeries = 8;

/// Longest token (in bytes) that can be a number; a longer one is not a number.
inline constexpr std::size_t kMaxTokenLength = 128;

/// Longest name (in bytes) a header line gives a series: a longer field is cut, at a character boundary.
inline constexpr std::size_t kMaxNameLength = 64;

/// A field of each line taken as a series: its number counted from 1, or, with `field` 0, the field the
/// header line calls `name`.
struct Column {
  std::size_t field = 0;
  std::string name;
  friend bool operator==(const Column&, const Column&) = default;
};

/// A column asked for by name that the input cannot give: its header line has no field of that name
/// (`headerRead`), or its first line held a number, so it has no header line.
struct MissingColumn {
  std::string name;
  bool headerRead = false;
  friend bool operator==(const MissingColumn&, const MissingColumn&) = default;
};

/// The numbers one input line gave: values[0..count) are series 0..count-1's points; NaN is a gap ("nan").
/// Entries from count on are NaN.
struct Row {
  std::array<double, kMaxSeries> values{};
  std::size_t count = 0;
  std::uint64_t line = 0;  ///< the input line that gave it, counted from 1
};

/// A number is a whole token of at most kMaxTokenLength bytes in decimal or exponent form ("-1.5", "+2",
/// "3e-4", ".5", "1."), or "nan" (any case, optional sign: a gap, NaN). Anything else ("inf", words,
/// "12ms", "0x10", a magnitude a double cannot hold such as "1e999" or "1e-999", "", "+", ".", "e5") is
/// not a number: std::nullopt.
[[nodiscard]] std::optional<double> ParseNumber(std::string_view token);

/// Turns input bytes into rows. Fields are separated by blanks, tabs, commas, semicolons (runs count as
/// one; CR is a separator, LF ends a line). With `columns` (fields counted from 1, in the order given)
/// only those fields are the series; without, every field in order, up to kMaxSeries (further numbers are
/// counted as skipped). Without columns the numbers of a line fill the series in order and a non-number
/// takes no slot ("a 1 b 2" gives 1, 2); with columns values[i] is field columns[i]'s number, NaN when that
/// field is missing or not a number (count = columns.size()). A line that gives at least one number or nan
/// yields a Row; a line that gives none (blank, words) yields nothing.
///
/// The first line that holds a field, when none of its fields is a number (nor nan), is the header line:
/// its fields name the series (field i series i, or each column's field) and are not counted as skipped,
/// and a column asked for by name is the first of its fields of that name. When the input cannot give a
/// column asked for by name (see MissingColumn), the reader takes nothing more.
class Reader {
 public:
  /// A reader of every field, or of `columns` only. Precondition: at most kMaxSeries columns (a column may
  /// repeat: each entry is a series), each a field from 1 or a name (a name of more than kMaxTokenLength
  /// bytes, or one holding a separator, matches no field).
  explicit Reader(std::vector<Column> columns = {});

  /// Takes the next bytes of the input; onRow(const Row&) is called for each line they end that gives a Row.
  template <class OnRow>
  void Feed(std::string_view bytes, OnRow&& onRow);

  /// Ends the input: a last line without a line break is completed, and gives its Row if it has one.
  template <class OnRow>
  void Finish(OnRow&& onRow);

  /// Numbers and nans taken into rows so far (the values read).
  [[nodiscard]] std::uint64_t Numbers() const { return numbers_; }

  /// Tokens in the read fields that are not numbers, and numbers past the last series, so far (those of a
  /// first line once a number shows that it is not a header line).
  [[nodiscard]] std::uint64_t Skipped() const { return skipped_; }

  /// Lines ended so far, with or without a row; a last line without a line break counts once finished.
  [[nodiscard]] std::uint64_t Lines() const { return lines_; }

  /// Whether a header line has been read.
  [[nodiscard]] bool HeaderRead() const { return headerRead_; }

  /// The names the header line gave, index = series (one per column, or one per field of the header up to
  /// kMaxSeries; empty for a column past its fields); none before a header line or without one.
  [[nodiscard]] std::vector<std::string> Names() const;

  /// The first column asked for by name that the input cannot give, once that is known.
  [[nodiscard]] const std::optional<MissingColumn>& Missing() const { return missing_; }

 private:
  enum class ByteClass : std::uint8_t { kToken, kSeparator, kLineEnd };
  static constexpr std::array<ByteClass, 256> kClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (const unsigned char separator : {' ', '\t', ',', ';', '\r'}) classes[separator] = ByteClass::kSeparator;
    classes['\n'] = ByteClass::kLineEnd;
    return classes;
  }();
  static ByteClass ClassOf(char byte) { return kClasses[static_cast<unsigned char>(byte)]; }

  /// Keeps the start of a token that the end of a Feed cut; its length counts on past the buffer.
  void Carry(const char* begin, const char* end);
  /// The token carried so far; longer than kMaxTokenLength when it did not fit.
  [[nodiscard]] std::string_view Carried() const;
  /// Takes a token that is not read yet: parses it when its field is read.
  void TakeToken(std::string_view token);
  /// Takes the line's next field, `number` its value or nullopt when it is not a number.
  void TakeField(std::optional<double> number);
  template <class OnRow>
  void EndLine(OnRow& onRow);

  // The first line that holds a field may be a header, so it takes a road of its own: every field parsed,
  // the names kept, until a number shows it is not one.
  template <class OnRow>
  const char* FeedFirstLine(const char* at, const char* end, OnRow& onRow);
  void TakeFirstLineToken(std::string_view token);
  /// Keeps the start of `token` as the name of `series`.
  void KeepName(std::size_t series, std::string_view token);
  /// The first line has ended: a header when it held a field.
  void EndFirstLine();

  std::vector<std::size_t> columns_;  // 0: a column asked for by name, until the header line gives its field
  std::vector<std::string> wanted_;   // the names of the columns asked for by name; empty for the others
  std::size_t lastColumn_ = 0;
  bool firstLine_ = true;             // the first line holding a field has not ended yet
  bool headerRead_ = false;
  std::size_t headerFields_ = 0;
  std::uint64_t firstLineSkipped_ = 0;  // the first line's words, skipped only once a number shows it is no header
  std::array<std::array<char, kMaxNameLength>, kMaxSeries> names_{};
  std::array<std::size_t, kMaxSeries> nameLengths_{};
  std::array<std::size_t, kMaxSeries> found_{};  // the field each name column was found at; 0: not yet
  std::optional<MissingColumn> missing_;
  Row row_;
  bool rowHasValue_ = false;
  bool lineHasBytes_ = false;
  std::size_t field_ = 0;  // fields of the current line taken so far
  std::array<char, kMaxTokenLength + 1> carried_{};
  std::size_t carriedLength_ = 0;  // may exceed the buffer: the token is then too long to be a number
  std::uint64_t numbers_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t lines_ = 0;
};

// The parts of Feed that ParseNumber shares; not for callers.
namespace internal {

/// Powers of ten that a double holds exactly, as many as a short decimal has digits.
inline constexpr std::array<double, 16> kExactPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

/// What ReadShortDecimal found: where the form ends, and its value when it is a short decimal.
struct ShortDecimal {
  const char* end;
  std::optional<double> value;
};

/// Reads the longest start of [at, end) of the form [sign] digits [. digits] (either run may be empty),
/// the form of nearly every number in a stream, in the one pass that finds where it ends. Its value when
/// it holds 1 to 15 digits: both operands of the one division are exact then (below 2^53 and 10^16), so
/// its rounding gives the nearest double, as std::from_chars does.
inline ShortDecimal ReadShortDecimal(const char* at, const char* const end) {
  const bool negative = at != end && *at == '-';
  if (at != end && (*at == '-' || *at == '+')) ++at;
  std::uint64_t mantissa = 0;
  const auto takeDigits = [&] {
    const char* const first = at;
    for (unsigned digit; at != end && (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) < 10; ++at) {
      mantissa = mantissa * 10 + digit;
    }
    return static_cast<std::size_t>(at - first);
  };
  std::size_t digits = takeDigits();
  std::size_t fractionDigits = 0;
  if (at != end && *at == '.') {
    ++at;
    fractionDigits = takeDigits();
    digits += fractionDigits;
  }
  if (digits == 0 || digits >= kExactPowersOfTen.size()) return {at, std::nullopt};
  const double magnitude = static_cast<double>(mantissa) / kExactPowersOfTen[fractionDigits];
  return {at, negative ? -magnitude : magnitude};
}

}  // namespace internal

template <class OnRow>
void Reader::Feed(std::string_view bytes, OnRow&& onRow) {
  if (missing_) return;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  if (carriedLength_ > 0) {
    // The token the last Feed cut may go on here.
    const char* tokenEnd = at;
    while (tokenEnd != end && ClassOf(*tokenEnd) == ByteClass::kToken) ++tokenEnd;
    Carry(at, tokenEnd);
    if (tokenEnd == end) return;
    if (firstLine_) {
      TakeFirstLineToken(Carried());
    } else {
      TakeToken(Carried());
    }
    carriedLength_ = 0;
    at = tokenEnd;
  }
  if (firstLine_) at = FeedFirstLine(at, end, onRow);
  if (missing_) return;
  while (at != end) {
    switch (ClassOf(*at)) {
      case ByteClass::kToken: {
        const char* const tokenBegin = at;
        lineHasBytes_ = true;
        // A short decimal is read as it is scanned: one pass over its bytes.
        const internal::ShortDecimal decimal = internal::ReadShortDecimal(at, end);
        at = decimal.end;
        if (decimal.value && at != end && ClassOf(*at) != ByteClass::kToken) {
          TakeField(decimal.value);
          break;
        }
        while (at != end && ClassOf(*at) == ByteClass::kToken) ++at;
        if (at == end) {
          Carry(tokenBegin, at);
          return;
        }
        TakeToken(std::string_view(tokenBegin, static_cast<std::size_t>(at - tokenBegin)));
        break;
      }
      case ByteClass::kSeparator:
        lineHasBytes_ = true;
        ++at;
        break;
      case ByteClass::kLineEnd:
        EndLine(onRow);
        ++at;
        break;
    }
  }
}

template <class OnRow>
void Reader::Finish(OnRow&& onRow) {
  if (missing_) return;
  if (carriedLength_ > 0) {
    if (firstLine_) {
      TakeFirstLineToken(Carried());
    } else {
      TakeToken(Carried());
    }
    carriedLength_ = 0;
    if (missing_) return;
  }
  if (!lineHasBytes_) return;
  if (firstLine_) EndFirstLine();
  EndLine(onRow);
}

template <class OnRow>
const char* Reader::FeedFirstLine(const char* at, const char* const end, OnRow& onRow) {
  while (at != end && firstLine_) {
    switch (ClassOf(*at)) {
      case ByteClass::kToken: {
        const char* const tokenBegin = at;
        lineHasBytes_ = true;
        while (at != end && ClassOf(*at) == ByteClass::kToken) ++at;
        if (at == end) {
          Carry(tokenBegin, at);
          return at;
        }
        TakeFirstLineToken(std::string_view(tokenBegin, static_cast<std::size_t>(at - tokenBegin)));
        break;
      }
      case ByteClass::kSeparator:
        lineHasBytes_ = true;
        ++at;
        break;
      case ByteClass::kLineEnd:
        EndFirstLine();
        EndLine(onRow);
        ++at;
        break;
    }
  }
  return at;
}

inline void Reader::TakeField(std::optional<double> number) {
  ++field_;
  if (columns_.empty()) {
    if (!number || row_.count == kMaxSeries) {
      ++skipped_;
      return;
    }
    row_.values[row_.count++] = *number;
  } else {
    bool read = false;
    for (std::size_t series = 0; series < columns_.size(); ++series) {
      if (columns_[series] != field_) continue;
      read = true;
      if (number) row_.values[series] = *number;
    }
    if (!read) return;
    if (!number) {
      ++skipped_;
      return;
    }
  }
  ++numbers_;
  rowHasValue_ = true;
}

template <class OnRow>
void Reader::EndLine(OnRow& onRow) {
  ++lines_;
  row_.line = lines_;
  if (rowHasValue_) onRow(static_cast<const Row&>(row_));
  row_.values.fill(std::numeric_limits<double>::quiet_NaN());
  if (columns_.empty()) row_.count = 0;
  rowHasValue_ = false;
  lineHasBytes_ = false;
  field_ = 0;
}

}  // namespace plot
