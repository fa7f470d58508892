#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "chart/labels.h"

namespace chart {
namespace {

// A finite double has at most 309 integer digits; sign, point and decimals make up the rest.
constexpr std::size_t kLongestFixed = 1 + 309 + 1 + kMaxLabelPrecision;

std::size_t fixedLength(double value, std::uint64_t precision) {
  std::string text;
  appendFixed(text, value, precision, 0);
  return text.size();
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

std::size_t characters(std::string_view text) {
  // Every byte but a UTF-8 continuation byte (10xxxxxx) starts a character.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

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

Labels::Labels(const Scale& scale) {
  const std::uint64_t precision = labelPrecision(scale.minimum, scale.maximum);
  const std::size_t maxWidth = std::max(fixedLength(scale.maximum, precision), fixedLength(scale.minimum, precision));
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

Labels::Labels(std::span<const std::string> texts, std::int64_t rowCount) {
  const auto rows = static_cast<std::size_t>(rowCount);
  std::size_t width = 0;
  for (std::size_t row = 0; row < std::min(rows, texts.size()); ++row) width = std::max(width, characters(texts[row]));
  ends_.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t start = text_.size();
    const std::string_view label = row < texts.size() ? std::string_view(texts[row]) : std::string_view();
    text_.append(1 + width - characters(label), ' ');
    text_ += label;
    ends_.push_back(text_.size());
    longest_ = std::max(longest_, text_.size() - start);
  }
}

}  // namespace chart
