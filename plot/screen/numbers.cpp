#include "plot/screen/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace plot {
namespace {

// The most characters a figure of at most 4 significant digits takes.
constexpr std::size_t kMostCharacters = 8;

// Leading exponents written in plain decimals, and those written with an SI prefix.
constexpr int kLowestPlain = -2;
constexpr int kHighestPlain = 3;
constexpr int kLowestPrefixed = -12;
constexpr int kHighestPrefixed = 17;

// The prefixes of the exponents -12, -9, ... 15.
constexpr std::array<std::string_view, 10> kPrefixes{"p", "n", "µ", "m", "", "k", "M", "G", "T", "P"};

enum class Form { kPlain, kPrefixed, kExponent };

// A number's digits, most significant first, without leading zeros: its value is digits × 10^last.
struct Digits {
  bool negative = false;
  std::string digits;
  int last = 0;

  // The exponent of the leading digit.
  [[nodiscard]] int Leading() const { return last + static_cast<int>(digits.size()) - 1; }
};

int FloorDiv3(int exponent) { return exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3); }

Form FormOf(int leading) {
  if (leading >= kLowestPlain && leading <= kHighestPlain) return Form::kPlain;
  if (leading >= kLowestPrefixed && leading <= kHighestPrefixed) return Form::kPrefixed;
  return Form::kExponent;
}

// The power of ten the mantissa is counted in: 0 in plain form, the prefix's in prefixed form.
int ScaleOf(Form form, int leading) { return form == Form::kPrefixed ? 3 * FloorDiv3(leading) : 0; }

// `number` / 10^scale in fixed point with `decimals` decimals (at least the digits below 10^scale that
// `number` has, so nothing is rounded).
std::string Fixed(const Digits& number, int scale, int decimals) {
  std::string text;
  if (number.negative) text += '-';
  const int shift = number.last - scale;  // the exponent of the last digit, counted from 10^scale
  const auto size = static_cast<int>(number.digits.size());
  std::string fraction;
  if (shift >= 0) {
    text += number.digits;
    text.append(static_cast<std::size_t>(shift), '0');
  } else if (size > -shift) {
    text.append(number.digits, 0, static_cast<std::size_t>(size + shift));
    fraction = number.digits.substr(static_cast<std::size_t>(size + shift));
  } else {
    text += '0';
    fraction.assign(static_cast<std::size_t>(-shift - size), '0');
    fraction += number.digits;
  }
  if (static_cast<int>(fraction.size()) < decimals) fraction.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
  if (!fraction.empty()) text.append(".").append(fraction);
  return text;
}

void AppendExponent(std::string& text, int exponent) {
  text += 'e';
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, exponent);
  text.append(digits, result.ptr);
}

// `number` in exponent form with `decimals` decimals in its mantissa.
std::string Exponent(const Digits& number, int decimals) {
  std::string text = Fixed(number, number.Leading(), decimals);
  AppendExponent(text, number.Leading());
  return text;
}

// `number` in the form its own magnitude picks, with `lowest` the exponent of the last digit written.
std::string Written(const Digits& number, int lowest) {
  if (number.digits.empty()) return "0";
  const int leading = number.Leading();
  const Form form = FormOf(leading);
  if (form == Form::kExponent) return Exponent(number, std::max(0, leading - lowest));
  const int scale = ScaleOf(form, leading);
  std::string text = Fixed(number, scale, std::max(0, scale - lowest));
  if (form == Form::kPrefixed) text += kPrefixes[static_cast<std::size_t>(FloorDiv3(scale) + 4)];
  return text;
}

// The digits of |digits| × 10^exponent, trailing zeros moved into the exponent; no digits for zero.
Digits DigitsOf(std::int64_t digits, int exponent) {
  Digits number;
  number.negative = digits < 0;
  std::uint64_t magnitude = number.negative ? 0 - static_cast<std::uint64_t>(digits) : static_cast<std::uint64_t>(digits);
  number.last = exponent;
  while (magnitude != 0 && magnitude % 10 == 0) {
    magnitude /= 10;
    ++number.last;
  }
  if (magnitude != 0) number.digits = std::to_string(magnitude);
  return number;
}

// `value` (finite, not zero) rounded to `significant` digits, correctly: what to_chars writes in
// exponent form, "d.ddde-XX", taken apart.
Digits Rounded(double value, int significant) {
  std::array<char, 40> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific,
                                    significant - 1);
  const std::string_view written(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
  Digits number;
  number.negative = written.front() == '-';
  const std::size_t e = written.find('e');
  for (const char c : written.substr(0, e)) {
    if (c >= '0' && c <= '9') number.digits += c;
  }
  int exponent = 0;
  const std::string_view power = written.substr(e + 1);
  std::from_chars(power.data() + (power.front() == '+' ? 1 : 0), power.data() + power.size(), exponent);
  number.last = exponent - (static_cast<int>(number.digits.size()) - 1);
  while (number.digits.size() > 1 && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.last;
  }
  return number;
}

}  // namespace

std::string FormatNumber(double value, int significant) {
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return "0";
  significant = std::clamp(significant, 1, 17);
  Digits number = Rounded(value, significant);
  std::string text = Written(number, number.last);
  // Only exponent form can outgrow 8 characters: its mantissa gives up digits until it fits.
  for (int fewer = significant - 1; fewer >= 1 && FormOf(number.Leading()) == Form::kExponent &&
                                    significant <= 4 && text.size() > kMostCharacters;
       --fewer) {
    number = Rounded(value, fewer);
    text = Written(number, number.last);
  }
  return text;
}

std::string FormatDecimal(Decimal value) {
  const Digits number = DigitsOf(value.digits, value.exponent);
  return Written(number, number.last);
}

std::vector<std::string> FormatTicks(std::int64_t first, std::int64_t last, Decimal step) {
  const Digits stepDigits = DigitsOf(step.digits, step.exponent);
  const int lowest = stepDigits.last;
  const Digits largest =
      DigitsOf(std::max(std::abs(first), std::abs(last)) * std::abs(step.digits), step.exponent);
  const Form form = largest.digits.empty() ? Form::kPlain : FormOf(largest.Leading());
  const int scale = largest.digits.empty() ? 0 : ScaleOf(form, largest.Leading());

  std::vector<std::string> labels;
  labels.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::int64_t multiple = first; multiple <= last; ++multiple) {
    const Digits number = DigitsOf(multiple * step.digits, step.exponent);
    if (number.digits.empty()) {
      labels.emplace_back("0");
    } else if (form == Form::kExponent) {
      labels.push_back(Exponent(number, std::max(0, number.Leading() - lowest)));
    } else {
      std::string text = Fixed(number, scale, std::max(0, scale - lowest));
      if (form == Form::kPrefixed) text += kPrefixes[static_cast<std::size_t>(FloorDiv3(scale) + 4)];
      labels.push_back(std::move(text));
    }
  }
  return labels;
}

std::size_t TextWidth(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace plot
