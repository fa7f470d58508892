#pragma once
// Models, points and input messages for the plotter's tests, on a fixed clock.

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "plot/model.h"

namespace plot_models {

using namespace std::chrono_literals;

inline constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

/// The moment a test's run starts.
inline const plot::SteadyTime kStart{std::chrono::hours(1000)};
/// 2026-12-16 14:05:09 UTC on the wall clock.
inline const std::chrono::system_clock::time_point kWallStart{std::chrono::seconds(1797429909)};

/// The wall clock `after` the start, in a zone an hour east of UTC.
inline plot::Stamp WallAt(std::chrono::nanoseconds after) {
  return {kWallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(after), std::chrono::hours(1)};
}

/// A point of the given values (NaN past them) arriving `after` the start.
inline plot::Point PointAt(std::chrono::nanoseconds after, std::initializer_list<double> values) {
  plot::Point point;
  point.values.fill(kGap);
  std::size_t s = 0;
  for (const double value : values) point.values[s++] = value;
  point.arrival = kStart + after;
  return point;
}

/// A batch read `after` the start: its points, the series so far, and counts so far.
inline plot::InputMsg BatchAt(std::chrono::nanoseconds after, std::vector<plot::Point> points, std::size_t series,
                              std::uint64_t numbers, std::uint64_t skipped, std::uint64_t lines) {
  plot::InputMsg msg;
  msg.points = std::move(points);
  msg.series = series;
  msg.numbers = numbers;
  msg.skipped = skipped;
  msg.lines = lines;
  msg.at = kStart + after;
  msg.wallClock = WallAt(after);
  return msg;
}

/// A live source that hands out the messages it was given, one a call, and counts the calls.
class ScriptedSource final : public plot::Source {
 public:
  std::optional<plot::InputMsg> Next(std::stop_token) override {
    ++calls;
    if (script.empty()) return std::nullopt;
    plot::InputMsg next = std::move(script.front());
    script.erase(script.begin());
    return next;
  }
  std::vector<plot::InputMsg> script;
  int calls = 0;
};

/// A run of a command that gave `values`.
inline plot::Sample Numbers(std::vector<double> values) {
  plot::Sample sample;
  sample.numbers = values.size();
  sample.values = std::move(values);
  return sample;
}

/// Beat number `beats` of commands, `after` the start, with each command's sample (none: no run ended).
inline plot::BeatMsg BeatAt(std::chrono::milliseconds after, std::uint64_t beats,
                            std::vector<std::optional<plot::Sample>> samples) {
  plot::BeatMsg msg;
  msg.skippedBeats.assign(samples.size(), 0);
  msg.samples = std::move(samples);
  msg.beats = beats;
  msg.at = kStart + after;
  msg.wallClock = WallAt(after);
  return msg;
}

/// A live run's model on a terminal of `width` x `height`, before any input.
inline plot::model LiveModel(plot::Settings settings, std::int64_t width = 100, std::int64_t height = 15,
                             std::shared_ptr<plot::Source> source = std::make_shared<ScriptedSource>()) {
  plot::model m = plot::StartingModel(std::move(settings), "standard input", std::move(source));
  m.width = width;
  m.height = height;
  return m;
}

/// The model of a run that has taken `batches` in order.
inline plot::model After(plot::model m, std::initializer_list<plot::InputMsg> batches) {
  for (const plot::InputMsg& batch : batches) m = plot::Update(std::move(m), batch).first;
  return m;
}

}  // namespace plot_models
