/*
 * Checks the line of labels under a chart against exact text, from plain lists of keys, one key
 * for each data column, with no model or clock involved. A key is either a time in seconds or a
 * line number, and its kind decides how labels are spaced and written. The cases cover the choice
 * of a round step, gaps in the keys, labels too close together or too wide for the line, and lists
 * with one key or none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/screen/time_axis.h"

namespace plot {
namespace {

// Seconds since the epoch of 12:00:00 on some local day.
constexpr double kNoon = 20'000 * 86'400.0 + 12 * 3600;

// `count` keys from `first`, `apart` from one another.
std::vector<double> Keys(double first, double apart, int count) {
  std::vector<double> keys;
  // Each key is computed from the first one, so the rounding error of a step such as 0.1 does not
  // add up along the list.
  for (int i = 0; i < count; ++i) keys.push_back(first + apart * i);
  return keys;
}

// Columns are counted from 0; the first data column here is 5, as under labels three characters wide.
TEST(TimeAxis, LabelsMarkTheRoundTimesAndLinesTheColumnsReach) {
  struct Case {
    const char* what;
    std::vector<double> keys;
    TimeKey kind;
    std::size_t width;
    std::string expected;
  };
  std::vector<double> paused = Keys(kNoon + 3, 1, 10);  // ten points a second apart, then a minute of quiet
  // Index 10, column 5 + 10 = 15, holds the first key after the gap, 73 s past noon, hence
  // 12:01:13. Index 27, column 32, is 90 s past noon, hence 12:01:30.
  for (const double key : Keys(kNoon + 73, 1, 30)) paused.push_back(key);
  // In the first case index 7 is the first key past 10 s, at 3.5 + 7 = 10.5, so its label starts
  // in column 5 + 7 = 12. Line labels keep the round number instead: 50000 stands over key 52001,
  // index 13, column 18.
  const Case cases[] = {
      {"a point a second: every 10 s, each label the time of its point, in the column of the first point past it",
       Keys(kNoon + 3.5, 1, 60), TimeKey::kLocalSeconds, 80,
       "            12:00:10  12:00:20  12:00:30  12:00:40  12:00:50  12:01:00"},
      {"narrower: the last label that does not fit whole is left out", Keys(kNoon + 3.5, 1, 60),
       TimeKey::kLocalSeconds, 60, "            12:00:10  12:00:20  12:00:30  12:00:40  12:00:50"},
      {"ten points a second: every second", Keys(kNoon + 0.05, 0.1, 60), TimeKey::kLocalSeconds, 80,
       "               12:00:01  12:00:02  12:00:03  12:00:04  12:00:05"},
      {"a point a minute: every 10 minutes", Keys(kNoon - 5 * 60, 60, 60), TimeKey::kLocalSeconds, 80,
       "          12:00:00  12:10:00  12:20:00  12:30:00  12:40:00  12:50:00"},
      {"a point an hour: every 12 hours, over midnight", Keys(kNoon + 1800, 3600, 60), TimeKey::kLocalSeconds, 80,
       "                 00:30:00    12:30:00    00:30:00    12:30:00"},
      {"quiet for a minute: the first point past the round time is named by its own", paused,
       TimeKey::kLocalSeconds, 80, "               12:01:13         12:01:30"},
      {"lines 1 to 70: every 5, the first named too", Keys(1, 1, 70), TimeKey::kLine, 80,
       "     1   5    10   15   20   25   30   35   40   45   50   55   60   65   70"},
      {"a digest of a long file: each column many lines", Keys(1, 4000, 60), TimeKey::kLine, 80,
       "     1            50000       100000       150000      200000"},
      {"the first line too close to the first round one is not named", Keys(9, 1, 12), TimeKey::kLine, 80,
       "      10   15   20"},
      {"all in one second: nothing round is reached", Keys(kNoon + 0.1, 0.01, 50), TimeKey::kLocalSeconds, 80, ""},
      {"one point on a round time", {kNoon}, TimeKey::kLocalSeconds, 80, "     12:00:00"},
      {"one line", {7}, TimeKey::kLine, 80, "     7"},
      {"no points", {}, TimeKey::kLine, 80, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeAxisLine(c.keys, c.kind, 5, c.width), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace plot
