#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "plot/model.h"
#include "plot/printable.h"

namespace plot {

// Mid-tone entries of the 256-colour cube, fixed RGB values that terminals keep whatever their theme, each
// dark enough to read on white and light enough to read on black (no white, no bright yellow), with
// neighbours far apart in hue: blue (0,135,255), red (215,0,0), green (0,175,0), magenta (175,0,175),
// teal (0,175,175), orange (215,95,0), violet (135,95,215), brown (135,95,0).
const std::array<std::uint8_t, kMaxSeries> kSeriesPalette = {33, 160, 34, 127, 37, 166, 98, 94};

namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReverse = "\x1b[7m";
constexpr std::string_view kNoValuesYet = " no values to plot yet";
constexpr std::string_view kNoValues = " the input held no values to plot";
// Size of a screen whose terminal has not told its size yet.
constexpr std::int64_t kFallbackWidth = 80;
constexpr std::int64_t kFallbackHeight = 24;
// Lines around the chart: the header, a blank line, at least one blank line, the footer.
constexpr std::int64_t kLinesAroundChart = 4;
// A chart asked for h row steps draws h to h + 2 rows, as both ends are rounded to a row.
constexpr std::int64_t kChartRowsOverSteps = 2;
// The narrowest label margin a chart has: a label of at least four characters ("0.00"), a blank, the axis.
constexpr std::int64_t kNarrowestMargin = 6;
// A second ago, the last value is news; from this long ago the footer says how long.
constexpr std::chrono::seconds kStaleAfter{2};

double NotANumber() { return std::numeric_limits<double>::quiet_NaN(); }

// Point i's value of series s, or its change a second since the point before: a rate. A counter that went
// down (a reset, a wrap) gives a gap, never a negative spike.
double ValueAt(const History& history, std::size_t i, std::size_t s, bool rate) {
  const Point& point = history.At(i);
  if (!rate) return point.values[s];
  if (i == 0) return NotANumber();
  const Point& before = history.At(i - 1);
  const double change = point.values[s] - before.values[s];
  const std::chrono::duration<double> seconds = point.arrival - before.arrival;
  if (!(change >= 0) || !(seconds.count() > 0)) return NotANumber();
  return change / seconds.count();
}

// The values of every series at the points [first, history.Size()).
std::vector<std::vector<double>> SeriesFrom(const Shown& shown, std::size_t first, bool rate) {
  std::vector<std::vector<double>> data(shown.series);
  for (std::size_t s = 0; s < shown.series; ++s) {
    data[s].reserve(shown.history.Size() - first);
    for (std::size_t i = first; i < shown.history.Size(); ++i) data[s].push_back(ValueAt(shown.history, i, s, rate));
  }
  return data;
}

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  [[nodiscard]] bool Empty() const { return low > high; }
};

Range RangeOf(const std::vector<std::vector<double>>& data) {
  Range range;
  for (const auto& series : data) {
    for (const double value : series) {
      if (std::isnan(value)) continue;
      range.low = std::min(range.low, value);
      range.high = std::max(range.high, value);
    }
  }
  return range;
}

std::vector<chart::Option> BoundOptions(const Settings& settings) {
  std::vector<chart::Option> options;
  if (settings.min) options.push_back(chart::LowerBound(*settings.min));
  if (settings.max) options.push_back(chart::UpperBound(*settings.max));
  return options;
}

// Cells before the first data column of a chart of values from `values.low` to `values.high` and the
// settings' bounds: the labels, a blank and the axis. The labels' width follows from the two ends of the
// range alone (every row's value lies between them), so a chart of just the two ends tells it.
std::int64_t LabelMargin(Range values, const Settings& settings) {
  std::vector<chart::Option> options = BoundOptions(settings);
  options.push_back(chart::Height(1));
  const std::string ends = chart::Plot({values.low, values.high}, options);
  const std::string_view top_row = std::string_view(ends).substr(0, ends.find('\n'));
  const std::size_t axis = std::min(top_row.find("┤"), top_row.find("┼"));
  if (axis == std::string_view::npos) return kNarrowestMargin;
  return static_cast<std::int64_t>(axis) + 1;  // the label and the blank are ASCII
}

void AppendNumber(std::string& out, double value, std::chars_format format, int precision) {
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value == 0 ? 0.0 : value, format, precision);
  out.append(digits, result.ptr);
}

void AppendWhole(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// "HH:MM:SS" of the local time of day.
void AppendTimeOfDay(std::string& out, const Stamp& stamp) {
  using namespace std::chrono;
  const auto local = floor<seconds>(stamp.instant) + stamp.utcOffset;
  const hh_mm_ss of_day{local - floor<days>(local)};
  const auto two_digits = [&](long long field) {
    out += static_cast<char>('0' + field / 10);
    out += static_cast<char>('0' + field % 10);
  };
  two_digits(of_day.hours().count());
  out += ':';
  two_digits(of_day.minutes().count());
  out += ':';
  two_digits(of_day.seconds().count());
}

class Screen {
 public:
  explicit Screen(const model& m) : m_(m), color_(m.settings.color) {}

  std::string Compose() {
    const Shown& shown = m_.paused ? *m_.paused : m_.data;
    const std::int64_t width = m_.width > 0 ? m_.width : kFallbackWidth;
    const std::int64_t height = m_.height > 0 ? m_.height : kFallbackHeight;
    const std::int64_t steps = std::max<std::int64_t>(1, height - kLinesAroundChart - kChartRowsOverSteps);

    // The latest points that can fit; the label margin, found from their range, says how many do.
    const std::size_t kept = shown.history.Size();
    const auto latest = [&](std::int64_t count) {
      return kept - std::min(kept, static_cast<std::size_t>(std::max<std::int64_t>(count, 1)));
    };
    const std::size_t window = m_.settings.window;
    // A printed chart holds the whole input: all of its points, resampled to the width when more than fit.
    const bool whole = !m_.live && window == 0;
    // The first point sits on the axis, so a chart of n points takes n - 1 columns right of it.
    const std::int64_t most_points = window > 0 ? static_cast<std::int64_t>(window)
                                     : whole    ? static_cast<std::int64_t>(kept)
                                                : width - kNarrowestMargin + 1;
    std::vector<std::vector<double>> data = SeriesFrom(shown, latest(most_points), m_.rate);
    const Range values = RangeOf(data);

    std::string graph;
    if (!values.Empty()) {
      const std::int64_t points = std::max<std::int64_t>(1, width - LabelMargin(values, m_.settings) + 1);
      const bool resample = window > 0 || (whole && static_cast<std::int64_t>(data.front().size()) > points);
      if (!resample) {
        for (auto& series : data) {
          const std::size_t drop = series.size() - std::min(series.size(), static_cast<std::size_t>(points));
          series.erase(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(drop));
        }
      }
      std::vector<chart::Option> options = BoundOptions(m_.settings);
      options.push_back(chart::Height(steps));
      options.push_back(chart::Width(resample ? points : 0));
      if (color_) {
        std::vector<chart::AnsiColor> colors;
        for (std::size_t s = 0; s < data.size(); ++s) colors.push_back({kSeriesPalette[s]});
        options.push_back(chart::SeriesColors(colors));
      }
      graph = chart::PlotMany(data, options);
    }

    std::string screen;
    screen.reserve(graph.size() + 512);
    AppendHeader(screen, data);
    screen += "\n\n";
    if (!graph.empty()) {
      screen += graph;
    } else {
      screen += m_.input == InputState::Waiting || m_.input == InputState::Reading ? kNoValuesYet : kNoValues;
    }
    // On the terminal, blank lines push the footer down to the last row whatever the chart's rows.
    const auto body_lines = static_cast<std::int64_t>(std::count(screen.begin(), screen.end(), '\n')) + 1;
    const std::int64_t blank_lines = m_.live ? std::max<std::int64_t>(1, height - 1 - body_lines) : 1;
    screen.append(static_cast<std::size_t>(blank_lines) + 1, '\n');
    AppendFooter(screen);
    return screen;
  }

 private:
  void Attribute(std::string& out, std::string_view escape) const {
    if (color_) out += escape;
  }

  void AppendHeader(std::string& out, const std::vector<std::vector<double>>& data) const {
    out += ' ';
    Attribute(out, kBold);
    out += Printable(m_.settings.title ? *m_.settings.title : m_.inputName);
    if (m_.rate) out += " (change a second)";
    Attribute(out, kReset);
    for (std::size_t s = 0; s < data.size(); ++s) {
      out += "   ";
      Attribute(out, chart::AnsiColor{kSeriesPalette[s]}.String());
      const auto last = std::find_if(data[s].rbegin(), data[s].rend(), [](double v) { return !std::isnan(v); });
      if (last == data[s].rend()) {
        out += '-';
      } else {
        AppendNumber(out, *last, std::chars_format::general, 6);
      }
      if (!m_.settings.unit.empty()) out.append(" ").append(Printable(m_.settings.unit));
      Attribute(out, kReset);
    }
  }

  // The key caps, as the width allows: each with its action and set apart (" Q  Quit | "), closer together
  // (" Q Quit "), or bare (" Q "), so that the counts and the time of the last value after them stay on an
  // 80-column screen. `room` is the width left for them (0: no limit).
  void AppendKeys(std::string& out, std::size_t room) const {
    struct Cap {
      char key;
      std::string_view action;
    };
    const std::array<Cap, 3> caps{Cap{'Q', "Quit"}, Cap{'P', m_.paused ? "Resume" : "Pause"},
                                  Cap{'R', m_.rate ? "Values" : "Rate"}};
    enum class Style { Apart, Close, Bare };
    // Every cap is three cells; the caps end with " | " before the counts.
    const auto width = [&caps](Style style) {
      std::size_t cells = 0;
      for (const Cap& cap : caps) {
        cells += 3;
        if (style == Style::Apart) cells += 1 + cap.action.size() + 3;
        if (style == Style::Close) cells += cap.action.size() + 1;
        if (style == Style::Bare) cells += 1;
      }
      return style == Style::Apart ? cells : cells + 2;
    };
    Style style = Style::Apart;
    if (room > 0 && width(style) > room) style = Style::Close;
    if (room > 0 && width(style) > room) style = Style::Bare;
    for (std::size_t i = 0; i < caps.size(); ++i) {
      Attribute(out, kReverse);
      out.append(" ").append(1, caps[i].key).append(" ");
      Attribute(out, kReset);
      if (style == Style::Apart) out.append(" ").append(caps[i].action);
      if (style == Style::Close) out.append(caps[i].action);
      const bool last = i + 1 == caps.size();
      out += last || style == Style::Apart ? " | " : " ";
    }
  }

  void AppendCounts(std::string& out) const {
    AppendWhole(out, m_.numbers);
    out += " read, ";
    AppendWhole(out, m_.skipped);
    out += " skipped";
  }

  void AppendFooter(std::string& out) const {
    out += ' ';
    if (!m_.live) {
      AppendWhole(out, m_.numbers);
      out += " values read, ";
      AppendWhole(out, m_.skipped);
      out += " skipped";
      if (m_.input == InputState::Failed) out.append(" | read error: ").append(Printable(m_.error));
      return;
    }
    std::string status;
    switch (m_.input) {
      case InputState::Waiting:
        status += "waiting for data | ";
        AppendCounts(status);
        break;
      case InputState::Reading: {
        AppendCounts(status);
        const auto since = std::chrono::floor<std::chrono::seconds>(m_.now.instant - m_.lastValue->instant);
        const bool stale = since >= kStaleAfter;
        // A stalled input's rate says nothing that its silence does not: how long ago is the news then.
        if (!stale) {
          status += " | ";
          const bool slow = m_.linesPerSecond < 10;
          AppendNumber(status, m_.linesPerSecond, std::chars_format::fixed, slow ? 1 : 0);
          status += " lines/s";
        }
        status += " | last ";
        AppendTimeOfDay(status, *m_.lastValue);
        if (stale) {
          status += " (";
          AppendWhole(status, static_cast<std::uint64_t>(since.count()));
          status += " s ago)";
        }
        break;
      }
      case InputState::Ended:
        status += "input ended: ";
        AppendWhole(status, m_.numbers);
        status += " values, ";
        AppendWhole(status, m_.skipped);
        status += " skipped";
        break;
      case InputState::Failed:
        status.append("read error: ").append(Printable(m_.error)).append(" | ");
        AppendWhole(status, m_.numbers);
        status += " values, ";
        AppendWhole(status, m_.skipped);
        status += " skipped";
        break;
    }
    // The leading blank and the status are plain text, a cell a byte but for a read error's own text.
    const std::size_t used = 1 + status.size();
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(m_.width, 0));
    AppendKeys(out, width == 0 ? 0 : (width > used ? width - used : 1));
    out += status;
  }

  const model& m_;
  bool color_;
};

}  // namespace

std::string View(const model& m) { return Screen(m).Compose(); }

}  // namespace plot
