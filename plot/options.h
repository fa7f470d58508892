#pragma once
// The command line of kaldorex-plot: arguments in, the settings of a run or the words to end with out.
// Pure: nothing is printed or read here, so every command line can be tested as a value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plot/alerts.h"

namespace plot {

/// Most points the plotter keeps (the latest), per series; also the largest --window. More than any
/// terminal is wide, and small enough that a firehose of input, which fills a message with this many
/// points every few milliseconds, keeps the program within a few MiB.
inline constexpr std::size_t kHistoryCap = 4096;

/// What a run is asked to do.
struct Settings {
  std::optional<std::string> title;   ///< header title as given (raw: the view makes it printable); none: the input's name
  std::string unit;                   ///< written after each series' last value; may be empty
  std::vector<std::size_t> columns;   ///< fields taken as the series, counted from 1; empty: every number in order
  std::size_t window = 0;             ///< the latest this many points resampled to the width; 0: one column a point
  std::optional<double> min;          ///< the value axis reaches at least down to this
  std::optional<double> max;          ///< the value axis reaches at least up to this
  bool rate = false;                  ///< plot the change a second rather than the values
  bool stats = false;                 ///< the live screen's legend starts with each series' min, mean and max
  std::int64_t width = 80;            ///< columns of the chart printed when standard output is not a terminal
  std::int64_t height = 24;           ///< rows of the chart printed when standard output is not a terminal
  bool color = true;                  ///< false: no escape at all in the printed chart
  std::string file;                   ///< the input's path; empty or "-": standard input

  // Alerts.
  std::vector<AlertRule> alerts;      ///< the lines each crossing of which joins the alerts panel, in order given
  bool bell = false;                  ///< ring the terminal's bell on each crossing

  friend bool operator==(const Settings&, const Settings&) = default;
};

/// The end of a run decided by the command line alone: --help, --version or a mistake.
struct Exit {
  int status = 0;              ///< 0 after --help and --version, 2 after a mistake
  std::string standardOutput;  ///< the usage or the version
  std::string standardError;   ///< one line naming the mistake and pointing at --help

  friend bool operator==(const Exit&, const Exit&) = default;
};

/// Reads the arguments that follow the program's name.
std::variant<Settings, Exit> ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace plot
