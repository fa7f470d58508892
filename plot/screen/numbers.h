#pragma once
// Numbers written for people, in one place: the axis, the legend, the header and the footer all write
// their figures here, so that one value reads the same wherever it appears.
//
// The form follows the number's magnitude, once it is rounded:
// - from 0.01 to below 10 000, plain decimals: "0.05", "12.5", "9999";
// - from 1e-12 to below 1e18 otherwise, an SI prefix on a mantissa from 1 to below 1000: "1.5m", "120µ",
//   "12.35k", "2.5M", "999.9P" (p n µ m below 1, k M G T P above; µ is U+00B5, one character);
// - beyond, exponent form, the exponent without "+" or leading zeros: "1.8e19", "1e-300", "-2.5e200".
// Zero is "0", never "-0"; NaN is "-"; the infinities are "inf" and "-inf".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

/// A figure for the eye: at most `significant` significant digits (1 to 17; others are clamped), trailing
/// zeros dropped, SI prefixes (k M G T P; m µ n p) from 1e-12 to below 1e18, exponent form beyond ("1.8e19",
/// "1e-300"); never "-0"; NaN as "-"; at most 8 characters for significant <= 4 (in exponent form the
/// mantissa gives up digits to stay within 8: -1.234e-300 is "-1e-300").
/// Ties round to even. E.g. 1234 → "1234", 12345.6 → "12.35k", 0.05 → "0.05", 0.00012 → "120µ", -2e-7 → "-200n".
std::string FormatNumber(double value, int significant = 4);

/// An exact decimal number: `digits` × 10^`exponent`.
struct Decimal {
  std::int64_t digits = 0;
  int exponent = 0;

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

/// `value` exactly, in the form FormatNumber picks for its magnitude, trailing zeros dropped
/// ({25, -1} → "2.5", {5, -3} → "5m", {1, 19} → "1e19").
std::string FormatDecimal(Decimal value);

/// The labels of the multiples `first`, `first` + 1, ..., `last` of `step` (in that order), written alike:
/// one form for all, picked from the largest magnitude among them, and every label with the digits down
/// to the step's last one, so that equal steps read as equal steps ("7.5k", "5.0k", "2.5k") and no two
/// labels are alike. Zero is "0". In exponent form each label has its own exponent ("5e-301",
/// "1.0e-300"). Precondition: first <= last, and |first| × step.digits, |last| × step.digits below 2^63.
std::vector<std::string> FormatTicks(std::int64_t first, std::int64_t last, Decimal step);

/// The characters of `text` on a terminal, each UTF-8 sequence one ("120µ" is 4).
std::size_t TextWidth(std::string_view text);

}  // namespace plot
