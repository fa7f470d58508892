#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "plot/alerts.h"
#include "plot/model.h"
#include "plot/screen/snapshot.h"

namespace plot {
namespace {

// The line rate is the average over at least this long, once the input has lasted that long: long enough
// that a line more or less at its start hardly moves it.
constexpr std::chrono::seconds kRateSpan{5};
// Arrivals closer than this to the one before are counted as one, so a firehose keeps a hundred at most.
constexpr std::chrono::milliseconds kCountSpacing{50};

// Reads the input, or runs the commands' beats, for as long as they last: each message goes to the loop as it
// comes, and the task waits for the next one by itself, so a batch of lines or a beat costs one hand-over to
// the loop and no new command. Started once, by Init.
template <class MessageSource>
Command Streamed(std::shared_ptr<MessageSource> source) {
  return Command::Streaming([source = std::move(source)](const Command::Send& send, std::stop_token stop) {
    while (auto message = source->Next(stop)) {
      const bool ended = message->ended;
      if (!send(Msg(std::move(*message))) || ended) return;
    }
  });
}

// Records an arrival of lines and measures the rate from the latest arrival at least kRateSpan before it (or
// the first, in the input's first seconds). Measured between arrivals, never up to a moment between them, the
// figure of a steady source stays as steady as its lines: one a second reads 1 whatever the phase.
void CountLines(model& m, LineCount arrival) {
  std::vector<LineCount>& counts = m.lineCounts;
  if (counts.size() >= 2 && arrival.at - counts[counts.size() - 2].at < kCountSpacing) {
    counts.back() = arrival;
  } else {
    counts.push_back(arrival);
  }
  const auto after_span = std::find_if(counts.begin(), counts.end(),
                                       [&](const LineCount& c) { return c.at > arrival.at - kRateSpan; });
  if (after_span != counts.begin()) counts.erase(counts.begin(), std::prev(after_span));
  if (counts.size() < 2) return;
  const LineCount& from = counts.front();
  const std::chrono::duration<double> span = arrival.at - from.at;
  m.linesPerSecond = static_cast<double>(arrival.lines - from.lines) / span.count();
}

// The name of series `index` of `count` of a command: its text, numbered when it has several.
std::string CommandSeriesName(const std::string& text, std::size_t index, std::size_t count) {
  return count == 1 ? text : text + " #" + std::to_string(index + 1);
}

// The history with `count` gaps put in before series `at`, every later series moved up.
History Widened(const History& history, std::size_t at, std::size_t count) {
  History widened;
  for (std::size_t i = 0; i < history.Size(); ++i) {
    Point point = history.At(i);
    std::copy_backward(point.values.begin() + static_cast<std::ptrdiff_t>(at),
                       point.values.end() - static_cast<std::ptrdiff_t>(count), point.values.end());
    std::fill_n(point.values.begin() + static_cast<std::ptrdiff_t>(at), count, std::numeric_limits<double>::quiet_NaN());
    widened.Push(point);
  }
  return widened;
}

// Gives command `c` room for `wanted` series, within kMaxSeries in all: the series of the commands after it
// move up, in what is kept and in what the paused screen shows, and the names follow.
void Widen(model& m, std::size_t c, std::size_t wanted) {
  CommandState& command = m.commands[c];
  const std::size_t room = kMaxSeries - m.data.series + command.series;
  const std::size_t width = std::min(wanted, room);
  if (width <= command.series) return;
  const std::size_t added = width - command.series;
  std::size_t first = 0;
  for (std::size_t before = 0; before < c; ++before) first += m.commands[before].series;
  const std::size_t at = first + command.series;
  m.data.history = Widened(m.data.history, at, added);
  m.data.series += added;
  if (m.paused) {
    m.paused->history = Widened(m.paused->history, at, added);
    m.paused->series = m.data.series;
  }
  command.series = width;
}

// The names given before the first beat stay with their series' numbers; the other series take their
// commands' texts.
void NameCommandSeries(model& m) {
  m.names.resize(std::min(m.names.size(), m.namesGiven));
  std::size_t series = 0;
  for (const CommandState& command : m.commands) {
    for (std::size_t s = 0; s < command.series; ++s, ++series) {
      if (series >= m.names.size()) m.names.push_back(CommandSeriesName(command.text, s, command.series));
    }
  }
}

// A beat's message: one point, each command's series its sample's numbers, or gaps where it has none or
// failed; each command's failure, or its success, for the footer; the counts.
void TakeBeat(model& m, const BeatMsg& beat) {
  if (m.lines == 0) m.namesGiven = m.names.size();  // before the first beat: names from the command line
  const auto sampleOf = [&beat](std::size_t c) -> const Sample* {
    return c < beat.samples.size() && beat.samples[c] ? &*beat.samples[c] : nullptr;
  };
  bool widened = false;
  for (std::size_t c = 0; c < m.commands.size(); ++c) {
    CommandState& command = m.commands[c];
    if (c < beat.skippedBeats.size()) command.skippedBeats = beat.skippedBeats[c];
    const Sample* sample = sampleOf(c);
    if (sample == nullptr) continue;
    m.cutBytes += sample->cut;
    command.failure = sample->failure;
    if (!sample->failure.empty()) {
      m.lastFailure = c;
      continue;
    }
    if (m.lastFailure == c) m.lastFailure.reset();
    if (sample->values.size() > command.series) {
      Widen(m, c, sample->values.size());
      widened = true;
    }
  }
  if (widened) NameCommandSeries(m);

  Point point;
  point.values.fill(std::numeric_limits<double>::quiet_NaN());
  point.arrival = beat.at;
  std::size_t first = 0;
  for (std::size_t c = 0; c < m.commands.size(); ++c) {
    const std::size_t width = m.commands[c].series;
    if (const Sample* sample = sampleOf(c); sample != nullptr && sample->failure.empty()) {
      std::copy_n(sample->values.begin(), std::min(width, sample->values.size()),
                  point.values.begin() + static_cast<std::ptrdiff_t>(first));
      // Numbers that found no room among the kMaxSeries series are skipped.
      const std::size_t dropped = sample->values.size() - std::min(width, sample->values.size());
      m.numbers += sample->numbers - dropped;
      m.skipped += sample->skipped + dropped;
    }
    first += width;
  }
  m.data.history.Push(point);
  InputMsg asInput;
  asInput.points = {point};
  asInput.at = beat.at;
  asInput.wallClock = beat.wallClock;
  DetectAlerts(m, asInput);
  m.lines = beat.beats;
  m.now = beat.wallClock;
  m.nowAt = beat.at;
  if (std::any_of(point.values.begin(), point.values.end(), [](double v) { return !std::isnan(v); })) {
    m.lastValue = beat.wallClock;
    if (m.input == InputState::Waiting) m.input = InputState::Reading;
  }
  if (beat.ended) m.input = InputState::Ended;
}

// The names the input's header line gives the series that --label left unnamed.
void Name(model& m, const std::vector<std::string>& names) {
  if (m.names.size() < names.size()) m.names.resize(names.size());
  for (std::size_t s = 0; s < names.size(); ++s) {
    if (m.names[s].empty()) m.names[s] = names[s];
  }
}

// Writes the screen as it is now, named by the time of the latest message, on a task: the file is I/O.
std::optional<Command> Snapshot(const model& m) {
  return Command([text = PlainText(View(m)), name = SnapshotName(m.now)](std::stop_token) {
    return std::optional<Msg>(WriteSnapshot(name, text));
  });
}

void Take(model& m, const InputMsg& input) {
  for (const Point& point : input.points) m.data.history.Push(point);
  m.data.series = std::max(m.data.series, input.series);
  Name(m, input.names);
  if (!input.summaries.empty()) m.summaries = input.summaries;
  DetectAlerts(m, input);
  m.numbers = input.numbers;
  m.skipped = input.skipped;
  m.lines = input.lines;
  m.now = input.wallClock;
  m.nowAt = input.at;
  if (!input.points.empty()) {
    m.lastValue = input.wallClock;
    if (m.input == InputState::Waiting) m.input = InputState::Reading;
  }
  if (input.lines > (m.lineCounts.empty() ? 0 : m.lineCounts.back().lines)) CountLines(m, {input.at, input.lines});
  if (input.ended) {
    m.input = input.error.empty() ? InputState::Ended : InputState::Failed;
    m.error = input.error;
  }
}

}  // namespace

void History::Push(const Point& point) {
  if (points_.size() < kHistoryCap) {
    points_.push_back(point);
    return;
  }
  points_[oldest_] = point;
  oldest_ = oldest_ + 1 == points_.size() ? 0 : oldest_ + 1;
}

model StartingModel(Settings settings, std::string inputName, std::shared_ptr<Source> source) {
  model m;
  m.rate = settings.rate;
  m.names = settings.labels;
  m.data.series = settings.columns.size();
  m.live = source != nullptr;
  m.stats = settings.stats || !m.live;
  m.split = settings.split;
  m.settings = std::move(settings);
  m.inputName = std::move(inputName);
  m.source = std::move(source);
  return m;
}

model CommandsModel(Settings settings, std::shared_ptr<BeatSource> beats) {
  std::string title = settings.commands.size() == 1
                           ? settings.commands.front()
                           : std::to_string(settings.commands.size()) + " commands every " + SecondsText(settings.interval);
  model m = StartingModel(std::move(settings), std::move(title), nullptr);
  // Series come with the commands' numbers, not from --columns: the view counts them as they come.
  m.data.series = 0;
  for (const std::string& text : m.settings.commands) {
    CommandState command;
    command.text = text;
    m.commands.push_back(std::move(command));
  }
  m.beats = std::move(beats);
  m.live = m.beats != nullptr;
  m.stats = m.settings.stats || !m.live;
  return m;
}

std::optional<Command> Init(const model& m) {
  if (m.beats) return Streamed(m.beats);
  if (m.source) return Streamed(m.source);
  return std::nullopt;
}

std::pair<model, std::optional<Command>> Update(model m, const Msg& msg) {
  using Result = std::pair<model, std::optional<Command>>;
  m.freshAlerts = 0;
  return std::visit(
      ui::Overload{
          [&](const ui::WindowSizeMsg& size) -> Result {
            m.width = size.width;
            m.height = size.height;
            return {std::move(m), std::nullopt};
          },
          [&](const InputMsg& input) -> Result {
            Take(m, input);
            if (!input.mistake.empty()) {
              // The input cannot give what the command line asked of it: the run ends, and says why.
              m.mistake = input.mistake;
              return {std::move(m), Command::Quit()};
            }
            return {std::move(m), std::nullopt};
          },
          [&](const BeatMsg& beat) -> Result {
            TakeBeat(m, beat);
            return {std::move(m), std::nullopt};
          },
          [&](const SnapshotMsg& snapshot) -> Result {
            m.snapshot = snapshot;
            return {std::move(m), std::nullopt};
          },
          [&](const ui::KeyMsg& key) -> Result {
            if (key.name == "q" || key.name == "esc") return {std::move(m), Command::Quit()};
            if (key.name == "w") {
              std::optional<Command> write = Snapshot(m);
              return {std::move(m), std::move(write)};
            }
            if (key.name == "p") {
              // Paused, the screen keeps what it showed; the input is still read, so resuming shows the present.
              if (m.paused) {
                m.paused.reset();
              } else {
                m.paused = m.data;
              }
            } else if (key.name == "r") {
              m.rate = !m.rate;
            } else if (key.name == "s") {
              m.stats = !m.stats;
            } else if (key.name == "t") {
              m.split = !m.split;
            }
            return {std::move(m), std::nullopt};
          },
      },
      msg);
}

}  // namespace plot
