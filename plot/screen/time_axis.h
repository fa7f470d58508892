#pragma once
// The line under a chart that says when its points came: the local time of day, or for a printed input the
// line numbers. Labels sit where the points cross a round time or line (every 10 s, every 500 lines...), each
// label starting in the column of the point it names, so they travel with the points as the chart scrolls.
// Pure: the keys of the columns in, the line out.

#include <cstddef>
#include <string>
#include <vector>

namespace plot {

/// What the keys of a time axis count.
enum class TimeKey {
  kLocalSeconds,  ///< seconds since the epoch in the local zone (a key's time of day is the label, HH:MM:SS)
  kLine,          ///< the input's line numbers, counted from 1
};

/// The line of labels under a chart whose first data column is column `firstColumn` of a line of `width`
/// cells: `keys[c]` is the key of data column c, not decreasing. A label marks the first column whose key
/// reaches a multiple of the step, the step the roundest that leaves two blanks at least between labels
/// (of seconds: 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, a day; of lines: 1, 2 or
/// 5 × 10^k); a time reads the time of its point, a line number the round multiple. A chart of lines also
/// names its first line, where that leaves room. Labels that would run past `width` are left out. Empty
/// when there are no keys; otherwise the line without blanks at its end.
std::string TimeAxisLine(const std::vector<double>& keys, TimeKey kind, std::size_t firstColumn, std::size_t width);

}  // namespace plot
