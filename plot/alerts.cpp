/*
 * Turns alert expressions into rules, finds crossings in incoming points and formats them as panel
 * lines. DetectAlerts looks up the series of each rule through AlertSeries, keeps a beyond flag
 * per rule in the model and appends to its alert log, which AlertPanel reads. Flags and logged
 * alerts refer to rules by index, so the order of the rules in the settings must not change while
 * the model is in use.
 */
#include "plot/alerts.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "plot/model.h"
#include "plot/screen/numbers.h"
#include "plot/screen/printable.h"
#include "ui/text/width.h"

namespace plot {
namespace {

constexpr char kBel = '\a';

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes exactly one digit and returns a 0-based index: "3" gives 2, while "0" and "12" give none.
// The bound built from a single character holds only while kMaxSeries is at most 9.
std::optional<std::size_t> SeriesNumber(std::string_view name) {
  if (name.size() != 1 || name[0] < '1' || name[0] > static_cast<char>('0' + kMaxSeries)) return std::nullopt;
  return static_cast<std::size_t>(name[0] - '1');
}

// "[HH:MM:SS.mmm] " of the local time of day.
void AppendStamp(std::string& out, const Stamp& stamp) {
  using namespace std::chrono;
  const auto local = floor<milliseconds>(stamp.instant) + stamp.utcOffset;
  // Flooring to days leaves a time of day from 0 up to 24 hours, even for instants before the
  // epoch. 23:30 UTC with an offset of one hour shows as 00:30.
  const hh_mm_ss of_day{local - floor<days>(local)};
  const auto digits = [&](long long field, int count) {
    std::string text = std::to_string(field);
    // Pads with zeros, so 7 milliseconds become 007. The max keeps a field longer than its count
    // from turning into a huge unsigned length.
    out.append(static_cast<std::size_t>(std::max<int>(0, count - static_cast<int>(text.size()))), '0').append(text);
  };
  out += '[';
  digits(of_day.hours().count(), 2);
  out += ':';
  digits(of_day.minutes().count(), 2);
  out += ':';
  digits(of_day.seconds().count(), 2);
  out += '.';
  digits(of_day.subseconds().count(), 3);
  out += "] ";
}

}  // namespace

std::optional<AlertRule> ParseAlert(std::string_view expression) {
  // The first sign splits the expression, so a name can hold neither sign.
  const std::size_t sign = expression.find_first_of("<>");
  if (sign == std::string_view::npos) return std::nullopt;
  const std::string_view name = Trimmed(expression.substr(0, sign));
  const std::optional<double> value = ParseNumber(Trimmed(expression.substr(sign + 1)));
  // NaN is refused because every comparison with it is false, so such a rule could never fire.
  if (name.empty() || !value || std::isnan(*value)) return std::nullopt;
  return AlertRule{.name = std::string(name), .above = expression[sign] == '>', .value = *value};
}

std::optional<std::size_t> AlertSeries(const AlertRule& rule, const std::vector<std::string>& names) {
  // A name wins over a number, so a series named "2" is the one "2" means.
  const auto named = std::find(names.begin(), names.end(), rule.name);
  // When several series share the name, the first one is taken.
  if (named != names.end()) return static_cast<std::size_t>(named - names.begin());
  return SeriesNumber(rule.name);
}

std::optional<std::string> UnmatchedAlertName(const std::vector<AlertRule>& rules, const std::vector<std::string>& names) {
  for (const AlertRule& rule : rules) {
    if (!AlertSeries(rule, names)) return rule.name;
  }
  return std::nullopt;
}

void DetectAlerts(model& m, const InputMsg& input) {
  const std::vector<AlertRule>& rules = m.settings.alerts;
  // Keeps the flags of earlier messages and starts new ones as not beyond, so a series whose very
  // first value is past the line counts as a crossing.
  m.alertBeyond.resize(rules.size(), false);
  for (const Point& point : input.points) {
    // The message tells the wall-clock time of its reading; each point arrived that long before it.
    const Stamp arrived{input.wallClock.instant - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                      input.at - point.arrival),
                        input.wallClock.utcOffset};
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const std::optional<std::size_t> series = AlertSeries(rules[r], m.names);
      if (!series) continue;
      const double value = point.values[*series];
      if (std::isnan(value)) continue;
      // Equality is not beyond. For a rule above 10, the values 9, 11, 12, 10, 11 record two
      // crossings, one at each 11.
      const bool beyond = rules[r].above ? value > rules[r].value : value < rules[r].value;
      if (beyond && !m.alertBeyond[r]) {
        m.alertLines.push_back({.at = arrived, .rule = r, .series = *series, .last = value});
        ++m.freshAlerts;
      }
      m.alertBeyond[r] = beyond;
    }
  }
  if (m.alertLines.size() > kAlertLinesKept) {
    // Drops from the front, where the oldest are: of 1003 lines the first 3 go.
    m.alertLines.erase(m.alertLines.begin(), m.alertLines.end() - static_cast<std::ptrdiff_t>(kAlertLinesKept));
  }
}

std::vector<std::string> AlertPanel(const model& m, std::int64_t width) {
  const std::size_t kept = m.alertLines.size();
  const std::size_t shown = m.live ? std::min(kept, kAlertPanelLines) : kept;
  std::vector<std::string> lines;
  for (std::size_t i = kept - shown; i < kept; ++i) {
    const AlertLine& alert = m.alertLines[i];
    const AlertRule& rule = m.settings.alerts[alert.rule];
    const std::size_t s = alert.series;
    std::string line;
    // The distance from the end is 1 for the newest line, so with 2 fresh alerts the last two
    // lines ring.
    if (m.live && m.settings.bell && kept - i <= m.freshAlerts) line += kBel;
    // A blank first, as the legend and the footer start.
    line += ' ';
    AppendStamp(line, alert.at);
    line += s < m.names.size() && !m.names[s].empty() ? Printable(m.names[s]) : std::to_string(s + 1);
    line.append(rule.above ? " above " : " below ").append(FormatNumber(rule.value)).append(": ");
    line += FormatNumber(alert.last);
    lines.push_back(width > 0 ? ui::CutToWidth(line, static_cast<std::size_t>(width)) : line);
  }
  return lines;
}

}  // namespace plot
