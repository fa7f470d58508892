#pragma once
// The command line of kaldorex-plot: arguments in, the settings of a run or the words to end with out.
// Pure: nothing is printed or read here, so every command line can be tested as a value.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plot/alerts.h"
#include "plot/input/reader.h"

namespace plot {

/// Most points the plotter keeps (the latest), per series; also the largest --window. More than any
/// terminal is wide, and small enough that a firehose of input, which fills a message with this many
/// points every few milliseconds, keeps the program within a few MiB.
inline constexpr std::size_t kHistoryCap = 4096;

/// What a run is asked to do.
struct Settings {
  std::optional<std::string> title;   ///< header title as given (raw: the view makes it printable); none: the input's name
  std::string unit;                   ///< written after each series' last value; may be empty
  std::vector<std::string> labels;    ///< the series' names in series order, raw; an empty one names nothing
  std::vector<Column> columns;        ///< fields taken as the series, by number or name; empty: every number
  std::size_t window = 0;             ///< the latest this many points resampled to the width; 0: one column a point
  std::optional<double> min;          ///< the value axis reaches at least down to this
  std::optional<double> max;          ///< the value axis reaches at least up to this
  bool clip = false;                  ///< min and max are hard: values beyond them are drawn at them, marked as cut
  bool log = false;                   ///< a base-10 log scale: values <= 0 leave gaps
  bool rate = false;                  ///< plot the change a second rather than the values
  bool stats = false;                 ///< the live screen's legend starts with each series' min, mean and max
  bool split = false;                 ///< a chart of its own for each series (with commands, each command's)
  std::int64_t width = 80;            ///< columns of the chart printed when standard output is not a terminal
  std::int64_t height = 24;           ///< rows of the chart printed when standard output is not a terminal
  bool color = true;                  ///< false: no colour or other attribute, on the screen or in the printed chart
  std::string file;                   ///< the input's path; empty or "-": standard input
  // Commands run on a beat instead of reading an input (-e).
  std::vector<std::string> commands;                  ///< each run by the shell once a beat, in this order
  std::chrono::milliseconds interval{1000};           ///< time from one beat to the next
  std::chrono::milliseconds timeout{10'000};          ///< a run this long is ended: ten beats, at least a second
  std::uint64_t samples = 0;                          ///< beats in all; 0: until quit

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

/// What of the program's surroundings the command line's meaning depends on, as the caller found it.
struct Environment {
  bool standardOutputIsTerminal = true;
  std::string noColor;  ///< the value of NO_COLOR; empty when it is not set
  std::string term;     ///< the value of TERM; empty when it is not set
};

/// Reads the arguments that follow the program's name, in `environment`: colour (--color=auto, the
/// default) only when standard output is a terminal, NO_COLOR is empty or unset and TERM is not "dumb".
std::variant<Settings, Exit> ParseCommandLine(const std::vector<std::string>& arguments,
                                              const Environment& environment = {});

}  // namespace plot
