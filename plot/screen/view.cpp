#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "plot/alerts.h"
#include "plot/screen/axis.h"
#include "plot/model.h"
#include "plot/screen/numbers.h"
#include "plot/screen/printable.h"
#include "plot/screen/time_axis.h"
#include "plot/screen/view_parts.h"
#include "ui/text/width.h"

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
// The mark the legend starts with while the screen is paused, set apart in reverse video.
constexpr std::string_view kPausedMark = " PAUSED ";
// Between the title and an entry of the legend, and between two entries.
constexpr std::string_view kEntryGap = "   ";
// The title gives way to the legend's entries down to this many cells, "…" included.
constexpr std::size_t kShortestTitle = 8;
constexpr std::string_view kNoValuesYet = " no values to plot yet";
constexpr std::string_view kNoValues = " the input held no values to plot";
// Size of a screen whose terminal has not told its size yet.
constexpr std::int64_t kFallbackWidth = 80;
constexpr std::int64_t kFallbackHeight = 24;
// Lines under the charts on the screen: at least one blank line, the footer.
constexpr std::int64_t kLinesUnderBody = 2;
// Lines of the body around one chart with a legend of one line: the legend, a blank line, the time axis.
constexpr std::int64_t kLinesAroundChart = 3;
// The narrowest label margin a chart has: a blank, a label of one character ("0"), a blank, the axis.
constexpr std::int64_t kNarrowestMargin = 4;
// A second ago, the last value is news; from this long ago the footer says how long.
constexpr std::chrono::seconds kStaleAfter{2};

double NotANumber() { return std::numeric_limits<double>::quiet_NaN(); }

// Cells kept for a failing command's text on the live footer where the width allows.
constexpr std::size_t kFailureRoom = 40;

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

// The range of the finite values of `data`: an infinity (a rate's) is drawn at the axis' end, not planned for.
Range RangeOf(const std::vector<std::vector<double>>& data) {
  Range range;
  for (const auto& series : data) {
    for (const double value : series) {
      if (!std::isfinite(value)) continue;
      range.low = std::min(range.low, value);
      range.high = std::max(range.high, value);
    }
  }
  return range;
}

// The axis of values fitted to `limits`, in `rows` rows; none when no value is finite.
std::optional<Axis> AxisOf(const std::vector<std::vector<double>>& fitted, const AxisLimits& limits, std::int64_t rows) {
  const Range values = RangeOf(fitted);
  if (values.Empty()) return std::nullopt;
  return PlanAxis(values.low, values.high, limits, rows);
}

// The column of the first point: before it a blank, the labels `labelWidth` wide and a blank; the first
// point sits on the axis.
std::int64_t FirstColumn(std::size_t labelWidth) { return static_cast<std::int64_t>(labelWidth) + 2; }

// The points that fit right of labels `labelWidth` wide on a line of `width` cells.
std::int64_t PointsBeside(std::size_t labelWidth, std::int64_t width) {
  return std::max<std::int64_t>(1, width - FirstColumn(labelWidth));
}

// The series of `group` in `data`.
std::vector<std::vector<double>> SeriesOf(const std::vector<std::vector<double>>& data, SeriesGroup group) {
  return {data.begin() + static_cast<std::ptrdiff_t>(group.first),
          data.begin() + static_cast<std::ptrdiff_t>(group.first + group.count)};
}

// The charts are split: more than one group.
bool Split(const std::vector<SeriesGroup>& groups) { return groups.size() > 1; }

// Keeps the latest `points` points of each series.
void KeepLatest(std::vector<std::vector<double>>& data, std::int64_t points) {
  for (auto& series : data) {
    const std::size_t drop = series.size() - std::min(series.size(), static_cast<std::size_t>(points));
    series.erase(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

// The lines of the body (charts, legends, time axis) on a screen of `height` rows with `alerts` lines of
// alerts under it (on the terminal: a printed chart keeps its rows and lists them all after it).
std::int64_t BodyLines(const model& m, std::int64_t height, std::size_t alerts) {
  return height - kLinesUnderBody - (m.live ? static_cast<std::int64_t>(alerts) : 0);
}

// The rows each chart is planned in while OnScreen counts the points that fit, before the legends are
// composed: those legends of one line leave. Legends of more lines leave fewer, and should the charts' labels
// then come out wider, the charts drop their oldest points rather than outgrow the width.
std::vector<std::int64_t> PlannedRows(const model& m, const std::vector<SeriesGroup>& groups) {
  const std::int64_t body = BodyLines(m, m.height > 0 ? m.height : kFallbackHeight, 0);
  if (!Split(groups)) return {body - kLinesAroundChart};
  return LayOutStack(std::vector<std::size_t>(groups.size(), 1), body - 1).rows;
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

// Writes an escape only when the output is in colour.
class Attributes {
 public:
  explicit Attributes(bool color) : color_(color) {}
  void Append(std::string& out, std::string_view escape) const {
    if (color_) out += escape;
  }

 private:
  bool color_;
};

// The key caps, as the width allows: each with its action and set apart (" Q  Quit | "), closer together
// (" Q Quit "), or bare (" Q "), so that the counts and the time of the last value after them stay on an
// 80-column screen. `room` is the width left for them (0: no limit). Returns the cells they take.
std::size_t AppendKeys(std::string& out, const model& m, std::size_t room) {
  const Attributes attributes(m.settings.color);
  struct Cap {
    char key;
    std::string_view action;
  };
  const std::array<Cap, 3> caps{Cap{'Q', "Quit"}, Cap{'P', m.paused ? "Resume" : "Pause"},
                                Cap{'R', m.rate ? "Values" : "Rate"}};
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
    attributes.Append(out, kReverse);
    out.append(" ").append(1, caps[i].key).append(" ");
    attributes.Append(out, kReset);
    if (style == Style::Apart) out.append(" ").append(caps[i].action);
    if (style == Style::Close) out.append(caps[i].action);
    const bool last = i + 1 == caps.size();
    out += last || style == Style::Apart ? " | " : " ";
  }
  return width(style);
}

void AppendCounts(std::string& out, const model& m) {
  AppendWhole(out, m.numbers);
  out += " read, ";
  AppendWhole(out, m.skipped);
  out += " skipped";
}

// Lines a second for the footer: tenths below 10, always written ("1.0", "0.5"), so that the figure of a
// steady source keeps its shape; two significant digits above ("12", "4200", "42k"), the digits a busy source
// changes from one moment to the next left out.
std::string LineRate(double perSecond) {
  const double shown = perSecond < 10 ? std::round(perSecond * 10) / 10 : perSecond;
  std::string text = FormatNumber(shown, 2);
  if (shown < 10 && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// How the input stands, after the key caps on the terminal.
std::string LiveStatus(const model& m) {
  std::string status;
  switch (m.input) {
    case InputState::Waiting:
      status += "waiting for data | ";
      AppendCounts(status, m);
      break;
    case InputState::Reading: {
      AppendCounts(status, m);
      const auto since = std::chrono::floor<std::chrono::seconds>(m.now.instant - m.lastValue->instant);
      const bool stale = since >= kStaleAfter;
      // A stalled input's rate says nothing that its silence does not: how long ago is the news then.
      // Commands come a line a beat, so theirs says nothing at all.
      if (!stale && m.linesPerSecond && m.commands.empty()) status.append(" | ").append(LineRate(*m.linesPerSecond)).append(" lines/s");
      status += " | last ";
      AppendTimeOfDay(status, *m.lastValue);
      if (stale) {
        status += " (";
        AppendWhole(status, static_cast<std::uint64_t>(since.count()));
        status += " s ago)";
      }
      break;
    }
    case InputState::Ended:
      status += m.commands.empty() ? "input ended: " : "beats done: ";
      AppendWhole(status, m.numbers);
      status += " values, ";
      AppendWhole(status, m.skipped);
      status += " skipped";
      break;
    case InputState::Failed:
      status.append("read error: ").append(Printable(m.error)).append(" | ");
      AppendWhole(status, m.numbers);
      status += " values, ";
      AppendWhole(status, m.skipped);
      status += " skipped";
      break;
  }
  return status;
}

// The commands' beats that were skipped as they still ran, the output past a run's cap, and the charts left
// out for want of rows, when any.
void AppendNews(std::string& out, const model& m, std::size_t hiddenCharts) {
  std::uint64_t skippedBeats = 0;
  for (const CommandState& command : m.commands) skippedBeats += command.skippedBeats;
  if (skippedBeats > 0) {
    out += " | ";
    AppendWhole(out, skippedBeats);
    out += skippedBeats == 1 ? " beat skipped" : " beats skipped";
  }
  if (m.cutBytes > 0) {
    out += " | ";
    AppendWhole(out, m.cutBytes);
    out += " bytes cut";
  }
  if (hiddenCharts > 0) {
    out += " | ";
    AppendWhole(out, hiddenCharts);
    out += hiddenCharts == 1 ? " chart hidden" : " charts hidden";
  }
}

// The command of the latest failure and why it failed.
std::string FailureText(const model& m) {
  const CommandState& command = m.commands[*m.lastFailure];
  return Printable(command.text) + ": " + command.failure;
}

// While a command fails, why it does takes the place of the counts on the live footer, with at least
// kFailureRoom cells where the width allows (the keys shrink first); after it, the beats skipped and the
// bytes cut. False when no command fails, or the beats are done.
bool AppendFailing(std::string& out, const model& m, std::size_t width, std::size_t hiddenCharts) {
  if (!m.lastFailure || !(m.input == InputState::Waiting || m.input == InputState::Reading)) return false;
  std::string news;
  AppendNews(news, m, hiddenCharts);
  const std::string failure = FailureText(m);
  const std::size_t wanted = 1 + std::min(ui::CellWidth(failure), kFailureRoom) + news.size();
  const std::size_t keys = AppendKeys(out, m, width == 0 ? 0 : (width > wanted ? width - wanted : 1));
  const std::size_t taken = 1 + keys + news.size();
  out += width == 0 ? failure : ui::CutToWidth(failure, width > taken ? width - taken : 0);
  out += news;
  return true;
}

// A printed chart without -w shows all of the input.
bool WholeInput(const model& m) { return !m.live && m.settings.window == 0; }

// The minimum, mean and maximum of `values`, gaps left out; NaN for none.
Summary SummaryOf(const std::vector<double>& values) {
  Summary summary{NotANumber(), NotANumber(), NotANumber()};
  std::size_t count = 0;
  for (const double v : values) {
    if (std::isnan(v)) continue;
    ++count;
    summary.min = count == 1 ? v : std::min(summary.min, v);
    summary.max = count == 1 ? v : std::max(summary.max, v);
    // A running mean, as a sum of values near the largest double would overflow.
    summary.mean = count == 1 ? v : summary.mean + (v - summary.mean) / static_cast<double>(count);
  }
  return summary;
}

// `text` cut to `cells` cells, its end replaced by "…" when it does not fit.
std::string CutWithEllipsis(std::string_view text, std::size_t cells) {
  if (ui::CellWidth(text) <= cells) return std::string(text);
  if (cells == 0) return {};
  return ui::CutToWidth(text, cells - 1) + "…";
}

// A part of the legend in a series' colour: the series' entry, or where the entry is wider than a line, its
// head (name, latest value and unit) and its statistics, each of which can open a line.
struct Piece {
  std::string text;
  std::size_t cells = 0;
  std::size_t series = 0;
};

// The legend's pieces of series s, whose values on screen are `values`, on lines of `room` cells after the
// leading blank: its name or number, latest value and unit, and with the statistics the minimum, mean and
// maximum, and how many of its values the limits moved: drawn at a hard --min or --max ("3 cut"), or left out
// of a log scale for being 0 or below ("2 ≤ 0"). The values come first: a name too long for a line gives way,
// cut with "…".
std::vector<Piece> EntryPieces(const model& m, std::size_t s, const std::vector<double>& values, std::size_t room,
                               std::uint64_t cut, std::uint64_t gaps) {
  const std::string name = s < m.names.size() && !m.names[s].empty() ? Printable(m.names[s]) : std::to_string(s + 1);
  const auto last = std::find_if(values.rbegin(), values.rend(), [](double v) { return !std::isnan(v); });
  std::string value = ": " + FormatNumber(last == values.rend() ? NotANumber() : *last);
  const std::string unit = Printable(m.settings.unit);
  if (!unit.empty()) value.append(" ").append(unit);
  if (m.rate) value += "/s";  // a rate's unit is the unit a second
  if (cut > 0) value.append(" (").append(std::to_string(cut)).append(" cut)");
  if (gaps > 0) value.append(" (").append(std::to_string(gaps)).append(" ≤ 0)");

  std::string stats;
  if (m.stats) {
    // A whole input printed is drawn from means of shares of its lines: its own extremes are known apart.
    const Summary summary = WholeInput(m) && !m.rate && s < m.summaries.size() ? m.summaries[s] : SummaryOf(values);
    stats = "(min " + FormatNumber(summary.min) + ", mean " + FormatNumber(summary.mean) + ", max " +
            FormatNumber(summary.max) + ")";
  }

  const std::string whole = name + value + (stats.empty() ? "" : " " + stats);
  const std::size_t whole_cells = ui::CellWidth(whole);
  if (whole_cells <= room) return {Piece{whole, whole_cells, s}};
  const std::size_t value_cells = ui::CellWidth(value);
  std::string head = CutWithEllipsis(name, room > value_cells ? room - value_cells : 1) + value;
  std::vector<Piece> pieces{Piece{head, ui::CellWidth(head), s}};
  if (!stats.empty()) pieces.push_back(Piece{stats, ui::CellWidth(stats), s});
  return pieces;
}

}  // namespace

std::vector<SeriesGroup> ChartGroups(const model& m) {
  const std::size_t series = (m.paused ? *m.paused : m.data).series;
  if (!m.split) return {{0, series}};
  std::vector<SeriesGroup> groups;
  if (m.commands.empty()) {
    for (std::size_t s = 0; s < series; ++s) groups.push_back({s, 1});
  } else {
    std::size_t first = 0;
    for (const CommandState& command : m.commands) {
      const std::size_t count = std::min(command.series, series - std::min(series, first));
      if (count > 0) groups.push_back({first, count});
      first += command.series;
    }
  }
  if (groups.empty()) groups.push_back({0, series});
  return groups;
}

StackLayout LayOutStack(const std::vector<std::size_t>& legendLines, std::int64_t lines) {
  StackLayout layout;
  std::int64_t used = 0;
  for (const std::size_t legend : legendLines) {
    const std::int64_t least = static_cast<std::int64_t>(legend) + kLeastChartRows + (layout.rows.empty() ? 0 : 1);
    if (!layout.rows.empty() && used + least > lines) break;
    used += least;
    layout.rows.push_back(kLeastChartRows);
  }
  layout.hidden = legendLines.size() - layout.rows.size();
  const auto shown = static_cast<std::int64_t>(layout.rows.size());
  if (shown == 0) return layout;
  const std::int64_t spare = std::max<std::int64_t>(0, lines - used);
  for (std::int64_t i = 0; i < shown; ++i) layout.rows[static_cast<std::size_t>(i)] += spare / shown + (i < spare % shown ? 1 : 0);
  return layout;
}

std::vector<std::vector<double>> OnScreen(const model& m, std::int64_t width) {
  const Shown& shown = m.paused ? *m.paused : m.data;
  // The latest points that can fit; the label margin, found from their range, says how many do.
  const std::size_t kept = shown.history.Size();
  const auto latest = [&](std::int64_t count) {
    return kept - std::min(kept, static_cast<std::size_t>(std::max<std::int64_t>(count, 1)));
  };
  const std::size_t window = m.settings.window;
  // A printed chart holds the whole input: all of its points, resampled to the width when more than fit.
  const bool whole = WholeInput(m);
  // The first point sits on the axis, so a chart of n points takes n - 1 columns right of it.
  const std::int64_t most_points = window > 0 ? static_cast<std::int64_t>(window)
                                   : whole    ? static_cast<std::int64_t>(kept)
                                              : width - kNarrowestMargin + 1;
  std::vector<std::vector<double>> data = SeriesFrom(shown, latest(most_points), m.rate);
  if (window == 0 && !whole) {
    const AxisLimits limits = LimitsOf(m.settings);
    std::vector<std::vector<double>> fitted = data;
    FitToLimits(fitted, limits);
    // Every chart shares the points: the widest labels of them all say how many fit.
    const std::vector<SeriesGroup> groups = ChartGroups(m);
    const std::vector<std::int64_t> rows = PlannedRows(m, groups);
    std::optional<std::size_t> label_width;
    for (std::size_t g = 0; g < rows.size(); ++g) {
      if (const std::optional<Axis> axis = AxisOf(SeriesOf(fitted, groups[g]), limits, rows[g]))
        label_width = std::max(label_width.value_or(0), axis->LabelWidth());
    }
    if (label_width) KeepLatest(data, PointsBeside(*label_width, width));
  }
  return data;
}

namespace {

// The values on screen (OnScreen), and the same fitted to the limits with what the fitting moved.
struct Values {
  std::vector<std::vector<double>> data;
  std::vector<std::vector<double>> fitted;
  Fitted moved;
};

Values ValuesOnScreen(const model& m, std::int64_t width) {
  Values values{OnScreen(m, width), {}, {}};
  values.fitted = values.data;
  values.moved = FitToLimits(values.fitted, LimitsOf(m.settings));
  return values;
}

// The legend of the series of `group` on lines of `width` cells; with the title (and the paused mark) when
// `titled`.
std::vector<std::string> LegendOf(const model& m, std::int64_t width, const Values& values, SeriesGroup group,
                                  bool titled) {
  const std::vector<std::vector<double>>& data = values.data;
  const Fitted& fitted = values.moved;
  const auto countOf = [](const std::vector<std::uint64_t>& counts, std::size_t s) {
    return s < counts.size() ? counts[s] : std::uint64_t{0};
  };
  const Attributes attributes(m.settings.color);
  const auto cells = static_cast<std::size_t>(std::max<std::int64_t>(width, 1));

  // What stands before the title on the first line: a blank, and while paused the mark and a blank.
  std::string lead = " ";
  std::size_t lead_cells = 1;
  if (m.paused && titled) {
    if (m.settings.color) {
      lead.append(kReverse).append(kPausedMark).append(kReset).append(" ");
    } else {
      lead.append("[").append(kPausedMark.substr(1, kPausedMark.size() - 2)).append("] ");
    }
    lead_cells += kPausedMark.size() + 1;
  }
  std::string title;
  if (titled) {
    title = Printable(m.settings.title ? *m.settings.title : m.inputName);
    if (m.rate) title += " (change a second)";
  }
  const std::size_t title_cells = ui::CellWidth(title);

  std::vector<Piece> pieces;
  for (std::size_t s = group.first; s < group.first + group.count; ++s) {
    for (Piece& piece : EntryPieces(m, s, data[s], cells - 1, countOf(fitted.cut, s), countOf(fitted.gaps, s)))
      pieces.push_back(std::move(piece));
  }

  // The values come first: the title gives way, down to its shortest, before a piece goes to the next line;
  // then it takes the room the pieces of the first line leave. A piece that opens a line has no gap before
  // it; the first line's first piece has one when it follows the title.
  const std::size_t shortest_title = std::min(title_cells, kShortestTitle);
  std::vector<std::vector<const Piece*>> rows(1);
  std::size_t used = lead_cells + shortest_title;
  const auto gap_before = [&](const std::vector<const Piece*>& row, bool first_line) {
    return row.empty() && !(first_line && titled) ? std::size_t{0} : kEntryGap.size();
  };
  for (const Piece& piece : pieces) {
    // A line after the first takes its first piece whatever its width, or a piece wider than the screen
    // would never find one.
    const bool opens_line = rows.back().empty() && (rows.size() > 1 || !titled);
    if (!opens_line && used + gap_before(rows.back(), rows.size() == 1) + piece.cells > cells) {
      rows.emplace_back();
      used = 1;
    }
    used += gap_before(rows.back(), rows.size() == 1) + piece.cells;
    rows.back().push_back(&piece);
  }
  std::size_t first_row_cells = 0;
  for (const Piece* piece : rows.front()) first_row_cells += kEntryGap.size() + piece->cells;
  const std::size_t title_room = cells - std::min(cells, lead_cells + first_row_cells);

  std::vector<std::string> lines;
  for (const auto& row : rows) {
    const bool first_line = lines.empty();
    std::string line;
    if (first_line) {
      line += lead;
      if (titled) {
        attributes.Append(line, kBold);
        line += CutWithEllipsis(title, title_room);
        attributes.Append(line, kReset);
      }
    } else {
      line += ' ';
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0 || (first_line && titled)) line += kEntryGap;
      attributes.Append(line, chart::AnsiColor{kSeriesPalette[row[i]->series]}.String());
      line += row[i]->text;
      attributes.Append(line, kReset);
    }
    lines.push_back(ui::CutToWidth(line, cells));
  }
  return lines;
}

// The chart of the series of `group` in `fitted` (fitted to the limits, the points on screen) on `axis`, its
// labels `labelWidth` wide, resampled to `columns` columns (0: a column a point); or without an axis the line
// that says there is nothing to draw.
std::vector<std::string> DrawChart(const model& m, const std::vector<std::vector<double>>& fitted, SeriesGroup group,
                                   const std::optional<Axis>& axis, std::size_t labelWidth, std::int64_t columns) {
  if (!axis) {
    return {std::string(m.input == InputState::Waiting || m.input == InputState::Reading ? kNoValuesYet : kNoValues)};
  }
  std::vector<std::vector<double>> placed = SeriesOf(fitted, group);
  for (auto& series : placed) {
    for (double& value : series) value = axis->Place(value);
  }
  // The chart pads its labels to the longest: one padded to the width shared by every chart is enough.
  std::vector<std::string> labels = axis->labels;
  if (!labels.empty() && labelWidth > axis->LabelWidth()) labels.front().insert(0, labelWidth - axis->LabelWidth(), ' ');
  std::vector<chart::Option> options{chart::AxisRange(axis->low, axis->high), chart::Height(axis->steps),
                                     chart::RowLabels(std::move(labels)), chart::Width(columns)};
  if (m.settings.color) {
    std::vector<chart::AnsiColor> colors;
    for (std::size_t s = group.first; s < group.first + group.count; ++s) colors.push_back({kSeriesPalette[s]});
    options.push_back(chart::SeriesColors(colors));
  }
  const std::string graph = chart::PlotMany(placed, options);
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = graph.find('\n', at);
    lines.push_back(graph.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The charts' shared frame: the points on screen fitted to the limits, each chart's axis, the labels' width
// and the columns when resampled.
struct Frame {
  std::vector<std::vector<double>> fitted;
  std::vector<std::optional<Axis>> axes;
  std::size_t labelWidth = 0;
  std::int64_t columns = 0;  // resampled to this many columns; 0: a column a point
};

// Plans the charts of `groups` in `rows` rows each over `data`, the values on screen fitted to the limits.
Frame PlanFrame(const model& m, std::int64_t width, std::vector<std::vector<double>> data,
                const std::vector<SeriesGroup>& groups, const std::vector<std::int64_t>& rows) {
  Frame frame;
  const AxisLimits limits = LimitsOf(m.settings);
  for (std::size_t g = 0; g < rows.size(); ++g) {
    frame.axes.push_back(AxisOf(SeriesOf(data, groups[g]), limits, rows[g]));
    if (frame.axes.back()) frame.labelWidth = std::max(frame.labelWidth, frame.axes.back()->LabelWidth());
  }
  const std::int64_t points = PointsBeside(frame.labelWidth, width);
  const bool resample =
      m.settings.window > 0 || (WholeInput(m) && !data.empty() && static_cast<std::int64_t>(data.front().size()) > points);
  if (resample) {
    frame.columns = points;
  } else {
    KeepLatest(data, points);
  }
  frame.fitted = std::move(data);
  return frame;
}

// The time axis under the charts of `frame`: for each column, when its point came, or its line of a printed
// input.
std::string TimeAxis(const model& m, const Frame& frame, std::int64_t width) {
  if (frame.fitted.empty()) return {};
  const Shown& shown = m.paused ? *m.paused : m.data;
  const std::size_t points = std::min(frame.fitted.front().size(), shown.history.Size());
  if (points == 0) return {};
  const std::size_t first = shown.history.Size() - points;
  const std::size_t columns = frame.columns > 0 ? static_cast<std::size_t>(frame.columns) : points;
  const TimeKey kind = !m.live && m.commands.empty() ? TimeKey::kLine : TimeKey::kLocalSeconds;
  std::vector<double> keys;
  keys.reserve(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    // A resampled column stands where the chart's interpolation puts it: the nearest point names it.
    const std::size_t at = columns == 1 ? 0
                           : frame.columns > 0
                               ? static_cast<std::size_t>(std::llround(static_cast<double>(c) * static_cast<double>(points - 1) /
                                                                       static_cast<double>(columns - 1)))
                               : c;
    const Point& point = shown.history.At(first + at);
    if (kind == TimeKey::kLine) {
      keys.push_back(static_cast<double>(point.line));
    } else {
      const auto ago = std::chrono::duration_cast<std::chrono::system_clock::duration>(m.nowAt - point.arrival);
      const auto local = m.now.instant - ago + m.now.utcOffset;
      keys.push_back(std::chrono::duration<double>(local.time_since_epoch()).count());
    }
  }
  return TimeAxisLine(keys, kind, static_cast<std::size_t>(FirstColumn(frame.labelWidth)),
                      static_cast<std::size_t>(std::max<std::int64_t>(width, 0)));
}

}  // namespace

std::vector<std::string> Legend(const model& m, std::int64_t width) {
  const Values values = ValuesOnScreen(m, width);
  return LegendOf(m, width, values, {0, values.data.size()}, true);
}

std::vector<std::string> Chart(const model& m, std::int64_t width, std::int64_t rows) {
  const std::vector<SeriesGroup> together{{0, (m.paused ? *m.paused : m.data).series}};
  const Frame frame = PlanFrame(m, width, ValuesOnScreen(m, width).fitted, together, {rows});
  return DrawChart(m, frame.fitted, together.front(), frame.axes.front(), frame.labelWidth, frame.columns);
}

Body ChartsBody(const model& m, std::int64_t width, std::int64_t lines) {
  Values values = ValuesOnScreen(m, width);
  const std::vector<SeriesGroup> groups = ChartGroups(m);
  const bool split = Split(groups);
  std::vector<std::vector<std::string>> legends;
  for (std::size_t g = 0; g < groups.size(); ++g) legends.push_back(LegendOf(m, width, values, groups[g], g == 0));

  Body body;
  std::vector<std::int64_t> rows;
  if (split) {
    std::vector<std::size_t> legend_lines;
    for (const auto& legend : legends) legend_lines.push_back(legend.size());
    const StackLayout layout = LayOutStack(legend_lines, lines - 1);
    rows = layout.rows;
    body.hiddenCharts = layout.hidden;
  } else {
    rows = {lines - static_cast<std::int64_t>(legends.front().size()) - (kLinesAroundChart - 1)};
  }
  const Frame frame = PlanFrame(m, width, std::move(values.fitted), groups, rows);
  for (std::size_t g = 0; g < rows.size(); ++g) {
    if (g > 0) body.lines.emplace_back();
    body.lines.insert(body.lines.end(), legends[g].begin(), legends[g].end());
    if (!split) body.lines.emplace_back();
    for (std::string& line : DrawChart(m, frame.fitted, groups[g], frame.axes[g], frame.labelWidth, frame.columns))
      body.lines.push_back(std::move(line));
  }
  if (std::any_of(frame.axes.begin(), frame.axes.end(), [](const std::optional<Axis>& axis) { return axis.has_value(); }))
    body.lines.push_back(TimeAxis(m, frame, width));
  return body;
}

std::vector<std::string> Footer(const model& m, std::int64_t width, std::size_t hiddenCharts) {
  std::string out = " ";
  if (!m.live) {
    AppendWhole(out, m.numbers);
    out += " values read, ";
    AppendWhole(out, m.skipped);
    out += " skipped";
    if (m.input == InputState::Failed) out.append(" | read error: ").append(Printable(m.error));
    AppendNews(out, m, hiddenCharts);
    if (m.lastFailure) {
      out += " | ";
      const auto printedWidth = static_cast<std::size_t>(m.settings.width);
      const std::size_t used = ui::CellWidth(out);
      out += ui::CutToWidth(FailureText(m), printedWidth > used ? printedWidth - used : 0);
    }
    return {out};
  }
  const auto room = static_cast<std::size_t>(std::max<std::int64_t>(width, 0));
  if (AppendFailing(out, m, room, hiddenCharts)) return {out};
  std::string status = LiveStatus(m);
  AppendNews(status, m, hiddenCharts);
  if (m.snapshot) {
    const SnapshotMsg& snapshot = *m.snapshot;
    status = (snapshot.error.empty() ? "wrote " + Printable(snapshot.file)
                                     : "cannot write " + Printable(snapshot.file) + ": " + Printable(snapshot.error)) +
             " | " + status;
  }
  // The leading blank and the status are plain text, a cell a byte but for a read error's own text.
  const std::size_t used = 1 + status.size();
  AppendKeys(out, m, room == 0 ? 0 : (room > used ? room - used : 1));
  out += status;
  return {out};
}

std::string View(const model& m) {
  const std::int64_t width = m.width > 0 ? m.width : kFallbackWidth;
  const std::int64_t height = m.height > 0 ? m.height : kFallbackHeight;
  const std::vector<std::string> alerts = AlertPanel(m, width);
  const Body body = ChartsBody(m, width, BodyLines(m, height, alerts.size()));
  const std::vector<std::string> footer = Footer(m, m.width, body.hiddenCharts);

  std::string screen;
  const auto append_lines = [&screen](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) screen.append(line).append("\n");
  };
  append_lines(body.lines);
  append_lines(alerts);
  // On the terminal, blank lines push the footer down to the last row whatever the chart's rows.
  const auto body_lines = static_cast<std::int64_t>(body.lines.size() + alerts.size());
  const std::int64_t blank_lines = m.live ? std::max<std::int64_t>(1, height - body_lines - static_cast<std::int64_t>(footer.size())) : 1;
  screen.append(static_cast<std::size_t>(blank_lines), '\n');
  for (std::size_t i = 0; i < footer.size(); ++i) {
    if (i > 0) screen += '\n';
    screen += footer[i];
  }
  return screen;
}

}  // namespace plot
