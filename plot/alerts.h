#pragma once
// Alerts: a series crossing a line the user drew (--alert NAME>VALUE or NAME<VALUE). Detection is pure: it
// runs in Update on the points of each input message, with the wall-clock time each point arrived.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

struct model;
struct InputMsg;

/// A condition on one series, as given on the command line.
struct AlertRule {
  std::string name;    ///< the series' name or its number 1..8, as given
  bool above = true;   ///< true: the series is beyond when above `value`; false: when below it
  double value = 0;
  friend bool operator==(const AlertRule&, const AlertRule&) = default;
};

/// "NAME>VALUE" or "NAME<VALUE" (blanks around NAME and VALUE ignored); none when it is neither, when NAME is
/// empty, or when VALUE is not a number.
std::optional<AlertRule> ParseAlert(std::string_view expression);

/// The series `rule` watches (0-based): the series of that name, else the series of that number 1..8; none
/// when neither exists among `names` (index: series; missing or empty: the number).
std::optional<std::size_t> AlertSeries(const AlertRule& rule, const std::vector<std::string>& names);

/// The first rule of `rules` whose NAME is neither a number 1..8 nor one of `names`, for the usage error.
std::optional<std::string> UnmatchedAlertName(const std::vector<AlertRule>& rules, const std::vector<std::string>& names);

/// Most alert lines a run keeps (the latest); the live panel shows the last kAlertPanelLines of them.
inline constexpr std::size_t kAlertLinesKept = 1000;
/// Lines of the alerts panel on the live screen.
inline constexpr std::size_t kAlertPanelLines = 5;

/// Records a crossing for each rule whose series went from not beyond to beyond at a point of `input`. A gap
/// (NaN) leaves a series as it was: a series beyond, then a gap, then beyond again is one crossing.
void DetectAlerts(model& m, const InputMsg& input);

/// The alerts panel: ` [HH:MM:SS.mmm] NAME above VALUE: LAST` a crossing, the newest last, each cut to `width`
/// cells (0: not cut); on the live screen the latest kAlertPanelLines, printed all that are kept. With
/// --bell, each crossing of the last input message starts with the BEL byte, which takes no cell, so that the
/// terminal rings when the line is first painted. No lines when nothing crossed.
std::vector<std::string> AlertPanel(const model& m, std::int64_t width);

}  // namespace plot
