#pragma once
// The value labels in front of the axis: their precision, their exact fixed-point text, and the
// labels of one chart's rows, from their values or from texts given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart/scale.h"

namespace chart {

/// Number of decimals in the value labels of a range from `minimum` to `maximum`.
[[nodiscard]] std::uint64_t labelPrecision(double minimum, double maximum);

/// The most decimals labelPrecision gives, reached at the smallest positive double (≈ 4.9e-324).
inline constexpr std::uint64_t kMaxLabelPrecision = 325;

/// Appends `value` in fixed point with `precision` decimals, right-aligned in `width` characters,
/// rounding the exact binary value with ties to even. Throws std::invalid_argument for a precision
/// above kMaxLabelPrecision.
void appendFixed(std::string& out, double value, std::uint64_t precision, std::size_t width);

/// Every row's value label of one chart, all right-aligned to one width, kept in a single buffer.
class Labels {
 public:
  explicit Labels(const Scale& scale);

  /// The labels of `rowCount` rows from given texts (RowLabels), top row first: each right-aligned to the
  /// longest in characters, a blank in front; rows past `texts` blank.
  Labels(std::span<const std::string> texts, std::int64_t rowCount);

  /// The label of row `row` (0 is the top row), a blank in front.
  [[nodiscard]] std::string_view row(std::int64_t row) const {
    const auto index = static_cast<std::size_t>(row);
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(start, ends_[index] - start);
  }

  /// Length in bytes of the longest label.
  [[nodiscard]] std::size_t longest() const { return longest_; }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
  std::size_t longest_ = 0;
};

}  // namespace chart
