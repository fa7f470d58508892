#pragma once
// Helpers for reading chart texts in tests.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace chart_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

/// The rows of `text`, split at `lineEnding`.
inline std::vector<std::string> Lines(std::string_view text, std::string_view lineEnding = "\n") {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find(lineEnding); end != std::string_view::npos; end = text.find(lineEnding, start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + lineEnding.size();
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

/// Each row's value label: the text before the blank cell that precedes the axis glyph.
inline std::vector<std::string> Labels(std::string_view text) {
  std::vector<std::string> labels;
  for (const std::string& line : Lines(text)) {
    const std::size_t axis = std::min(line.find("┤"), line.find("┼"));
    labels.push_back(axis == std::string::npos || axis == 0 ? line : line.substr(0, axis - 1));
  }
  return labels;
}

/// Whether two series hold the same values bit for bit in value terms, NaN matching NaN.
inline bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool bothNaN = a[i] != a[i] && b[i] != b[i];
    if (!bothNaN && a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace chart_test
