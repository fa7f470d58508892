#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>
#include <vector>

#include "plot/alerts.h"
#include "plot/model.h"
#include "plot/snapshot.h"

namespace plot {
namespace {

// The line rate is the average over at least this long, once the input has lasted that long: long enough
// that a line more or less at its start hardly moves it.
constexpr std::chrono::seconds kRateSpan{5};
// Arrivals closer than this to the one before are counted as one, so a firehose keeps a hundred at most.
constexpr std::chrono::milliseconds kCountSpacing{50};

// Reads the input for as long as it lasts: each batch goes to the loop as it comes, and the task waits for the
// next one by itself, so a line costs one hand-over to the loop and no new command. Started once, by Init.
std::optional<Command> ReadInput(const model& m) {
  if (!m.source) return std::nullopt;
  return Command::Streaming([source = m.source](const Command::Send& send, std::stop_token stop) {
    while (std::optional<InputMsg> input = source->Next(stop)) {
      const bool ended = input->ended;
      if (!send(Msg(std::move(*input))) || ended) return;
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

// Writes the screen as it is now, named by the time of the latest message, on a task: the file is I/O.
std::optional<Command> Snapshot(const model& m) {
  return Command([text = PlainText(View(m)), name = SnapshotName(m.now)](std::stop_token) {
    return std::optional<Msg>(WriteSnapshot(name, text));
  });
}

void Take(model& m, const InputMsg& input) {
  for (const Point& point : input.points) m.data.history.Push(point);
  DetectAlerts(m, input);
  m.data.series = std::max(m.data.series, input.series);
  m.numbers = input.numbers;
  m.skipped = input.skipped;
  m.lines = input.lines;
  m.now = input.wallClock;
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
  m.data.series = settings.columns.size();
  m.live = source != nullptr;
  m.stats = settings.stats || !m.live;
  m.settings = std::move(settings);
  m.inputName = std::move(inputName);
  m.source = std::move(source);
  return m;
}

std::optional<Command> Init(const model& m) { return ReadInput(m); }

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
            }
            return {std::move(m), std::nullopt};
          },
      },
      msg);
}

}  // namespace plot
