#include "plot/screen/time_axis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace plot {
namespace {

// "HH:MM:SS".
constexpr std::size_t kClockCells = 8;
// Blanks at least between two labels.
constexpr std::size_t kGap = 2;
constexpr double kDay = 86'400;
// Steps of time a label can mark, in seconds: the clock's round figures.
constexpr std::array<double, 17> kSecondSteps = {1,   2,    5,    10,   15,   30,    60,    120,  300,
                                                 600, 900,  1800, 3600, 7200, 10800, 21600, 43200};

// The local time of day of `seconds`, HH:MM:SS.
std::string ClockText(double seconds) {
  const double ofDay = std::fmod(std::floor(seconds), kDay);
  const auto whole = static_cast<std::int64_t>(ofDay < 0 ? ofDay + kDay : ofDay);
  std::string text;
  for (const std::int64_t field : {whole / 3600, whole / 60 % 60, whole % 60}) {
    if (!text.empty()) text += ':';
    text += static_cast<char>('0' + field / 10);
    text += static_cast<char>('0' + field % 10);
  }
  return text;
}

std::string LineText(double line) { return std::to_string(static_cast<std::uint64_t>(line)); }

// The roundest step of at least `least` units (give or take the rounding of the keys' sums).
double StepOf(TimeKey kind, double atLeast) {
  const double least = atLeast * (1 - 1e-4);
  if (kind == TimeKey::kLocalSeconds) {
    for (const double step : kSecondSteps) {
      if (step >= least) return step;
    }
    return std::max(1.0, std::ceil(least / kDay)) * kDay;
  }
  for (double power = 1;; power *= 10) {
    for (const double mantissa : {1.0, 2.0, 5.0}) {
      if (mantissa * power >= least) return mantissa * power;
    }
  }
}

struct Label {
  std::size_t cell = 0;
  std::string text;
};

}  // namespace

std::string TimeAxisLine(const std::vector<double>& keys, TimeKey kind, std::size_t firstColumn, std::size_t width) {
  if (keys.empty()) return {};
  const std::size_t cells = kind == TimeKey::kLocalSeconds ? kClockCells : LineText(keys.back()).size();
  // Units a column stands for, on average: a step must span the label and its gap.
  const double span = keys.back() - keys.front();
  const double perColumn = keys.size() > 1 ? span / static_cast<double>(keys.size() - 1) : 0;
  const double step = StepOf(kind, perColumn * static_cast<double>(cells + kGap));

  std::vector<Label> labels;
  std::size_t free_from = 0;
  for (std::size_t c = 0; c < keys.size(); ++c) {
    const double multiple = std::floor(keys[c] / step);
    const bool crossed = c == 0 ? keys[c] == multiple * step : multiple > std::floor(keys[c - 1] / step);
    if (!crossed) continue;
    const std::string text = kind == TimeKey::kLocalSeconds ? ClockText(keys[c]) : LineText(multiple * step);
    const std::size_t cell = firstColumn + c;
    if (cell < free_from || cell + text.size() > width) continue;
    labels.push_back({cell, text});
    free_from = cell + text.size() + kGap;
  }
  // A chart of lines names where it starts, when that is not crowded out.
  if (kind == TimeKey::kLine && (labels.empty() || labels.front().cell != firstColumn)) {
    Label first{firstColumn, LineText(keys.front())};
    const std::size_t next = labels.empty() ? width + kGap : labels.front().cell;
    if (first.cell + first.text.size() + kGap <= next) labels.insert(labels.begin(), std::move(first));
  }

  std::string line;
  for (const Label& label : labels) {
    line.append(label.cell - line.size(), ' ');
    line += label.text;
  }
  return line;
}

}  // namespace plot
