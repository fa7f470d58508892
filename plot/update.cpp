#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "plot/model.h"

namespace plot {
namespace {

// The line rate is measured over intervals of at least this long; the source reports at least this often
// when the input is quiet, so the figure falls to 0 when the input stalls.
constexpr std::chrono::seconds kRateInterval{1};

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

// The names the input's header line gives the series that --label left unnamed.
void Name(model& m, const std::vector<std::string>& names) {
  if (m.names.size() < names.size()) m.names.resize(names.size());
  for (std::size_t s = 0; s < names.size(); ++s) {
    if (m.names[s].empty()) m.names[s] = names[s];
  }
}

void Take(model& m, const InputMsg& input) {
  for (const Point& point : input.points) m.data.history.Push(point);
  m.data.series = std::max(m.data.series, input.series);
  Name(m, input.names);
  m.numbers = input.numbers;
  m.skipped = input.skipped;
  m.lines = input.lines;
  m.now = input.wallClock;
  if (!input.points.empty()) {
    m.lastValue = input.wallClock;
    if (m.input == InputState::Waiting) m.input = InputState::Reading;
  }
  if (input.at - m.sampleAt >= kRateInterval) {
    const std::chrono::duration<double> interval = input.at - m.sampleAt;
    m.linesPerSecond = static_cast<double>(input.lines - m.sampleLines) / interval.count();
    m.sampleAt = input.at;
    m.sampleLines = input.lines;
  }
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

model StartingModel(Settings settings, std::string inputName, std::shared_ptr<Source> source, SteadyTime start) {
  model m;
  m.rate = settings.rate;
  m.names = settings.labels;
  m.data.series = settings.columns.size();
  m.settings = std::move(settings);
  m.inputName = std::move(inputName);
  m.source = std::move(source);
  m.live = m.source != nullptr;
  m.sampleAt = start;
  return m;
}

std::optional<Command> Init(const model& m) { return ReadInput(m); }

std::pair<model, std::optional<Command>> Update(model m, const Msg& msg) {
  using Result = std::pair<model, std::optional<Command>>;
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
          [&](const ui::KeyMsg& key) -> Result {
            if (key.name == "q" || key.name == "esc") return {std::move(m), Command::Quit()};
            if (key.name == "p") {
              // Paused, the screen keeps what it showed; the input is still read, so resuming shows the present.
              if (m.paused) {
                m.paused.reset();
              } else {
                m.paused = m.data;
              }
            } else if (key.name == "r") {
              m.rate = !m.rate;
            }
            return {std::move(m), std::nullopt};
          },
      },
      msg);
}

}  // namespace plot
