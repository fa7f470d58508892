#pragma once
// kaldorex-plot's state, its messages and the operations the UI loop calls on it.

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "plot/options.h"
#include "plot/input/reader.h"
#include "plot/commands/sample.h"
#include "ui/vocabulary.h"

namespace plot {

using SteadyTime = std::chrono::steady_clock::time_point;

/// A moment on the wall clock and the local zone's offset from UTC then, so the view can write the
/// local time of day without asking the system.
struct Stamp {
  std::chrono::system_clock::time_point instant{};
  std::chrono::seconds utcOffset{0};
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

/// One line's numbers, one per series (NaN: a gap), when the line arrived, and which line of the input it
/// was (of a summary of several lines, the first of them; 0 for a beat of commands).
struct Point {
  std::array<double, kMaxSeries> values{};
  SteadyTime arrival{};
  std::uint64_t line = 0;
  /// Equal values, a gap equal to a gap, the same arrival and line.
  friend bool operator==(const Point& a, const Point& b) {
    for (std::size_t s = 0; s < kMaxSeries; ++s) {
      if (a.values[s] != b.values[s] && !(std::isnan(a.values[s]) && std::isnan(b.values[s]))) return false;
    }
    return a.arrival == b.arrival && a.line == b.line;
  }
};

/// A series' least, mean and greatest value.
struct Summary {
  double min = 0;
  double mean = 0;
  double max = 0;
  friend bool operator==(const Summary&, const Summary&) = default;
};

/// What the input gave since the last message: its latest points (at most kHistoryCap, oldest first), the
/// reader's counts so far, the names its header line gave, and whether it has ended. A message with no
/// points and no end says only that time has passed (the input is quiet).
struct InputMsg {
  std::vector<Point> points;
  std::size_t series = 0;      ///< most numbers a line has given so far (or the number of columns asked for)
  std::uint64_t numbers = 0;   ///< values read so far
  std::uint64_t skipped = 0;   ///< tokens skipped so far
  std::uint64_t lines = 0;     ///< lines read so far
  SteadyTime at{};             ///< when this was read
  Stamp wallClock;             ///< the same moment on the wall clock
  bool ended = false;          ///< the input has ended (or failed: see error)
  std::string error;           ///< the system's text of a read error that ended the input; empty otherwise
  std::vector<std::string> names;  ///< the series' names from the header line, in the message after it; raw
  std::string mistake;         ///< why the input cannot be read as asked: it ends the input and the run
  /// Read whole: each series' minimum, mean and maximum over every line, which its points, means of shares
  /// of the lines, cannot tell. Empty otherwise.
  std::vector<Summary> summaries;
  friend bool operator==(const InputMsg&, const InputMsg&) = default;
};

/// One beat of the commands run with -e: the sample of each run that ended since the beat's message before,
/// and the counts so far. Sent once no command is running, or when the next beat comes at the latest.
struct BeatMsg {
  std::vector<std::optional<Sample>> samples;  ///< one entry per command, in order: none when no run of it ended
  std::vector<std::uint64_t> skippedBeats;     ///< per command: beats it was still running at, so far
  std::uint64_t beats = 0;                     ///< beats so far, this one included
  SteadyTime at{};                             ///< when this was sent
  Stamp wallClock;                             ///< the same moment on the wall clock
  bool ended = false;                          ///< the last beat (--samples): nothing follows
  friend bool operator==(const BeatMsg&, const BeatMsg&) = default;
};


/// A snapshot's file: its name, and why it could not be written (empty: it was).
struct SnapshotMsg {
  std::string file;
  std::string error;
  friend bool operator==(const SnapshotMsg&, const SnapshotMsg&) = default;
};

using Msg = std::variant<ui::KeyMsg, ui::WindowSizeMsg, InputMsg, BeatMsg, SnapshotMsg>;
using Command = ui::Cmd<Msg>;

/// Where the live input comes from: each call waits for the next batch of input and returns it, or
/// returns a message without points after about a second of quiet; nothing once `stop` is requested.
/// Called from one task at a time.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::optional<InputMsg> Next(std::stop_token stop) = 0;
};

/// Where the beats of the commands come from: each call waits for the next beat's message; nothing once
/// `stop` is requested, and nothing after the message that ended. Called from one task at a time.
class BeatSource {
 public:
  virtual ~BeatSource() = default;
  virtual std::optional<BeatMsg> Next(std::stop_token stop) = 0;
};

/// The latest points, at most kHistoryCap of them: a ring, so keeping a point never moves the others.
class History {
 public:
  void Push(const Point& point);
  [[nodiscard]] std::size_t Size() const { return points_.size(); }
  /// The i-th oldest point kept; i < Size().
  [[nodiscard]] const Point& At(std::size_t i) const {
    const std::size_t slot = oldest_ + i;
    return points_[slot < points_.size() ? slot : slot - points_.size()];
  }
  friend bool operator==(const History&, const History&) = default;

 private:
  std::vector<Point> points_;
  std::size_t oldest_ = 0;  // slot of the oldest point once the ring is full
};

/// The points the chart and the header are drawn from: live, or as they were when the screen was paused.
struct Shown {
  History history;
  std::size_t series = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
};

/// The lines read by a moment, of those the line rate is measured between.
struct LineCount {
  SteadyTime at{};
  std::uint64_t lines = 0;
  friend bool operator==(const LineCount&, const LineCount&) = default;
};

/// A command run on a beat, as the screen knows it.
struct CommandState {
  std::string text;                ///< the command as given (raw: the view makes it printable)
  std::size_t series = 0;          ///< series of its own: the most numbers a run of it gave (within kMaxSeries in all)
  std::uint64_t skippedBeats = 0;  ///< beats it was still running at
  std::string failure;             ///< why its latest run failed (printable); empty after one that did not
  friend bool operator==(const CommandState&, const CommandState&) = default;
};

/// A crossing into an alert's condition: when, which rule (index into Settings::alerts) and series, and the
/// value that crossed.
struct AlertLine {
  Stamp at;
  std::size_t rule = 0;
  std::size_t series = 0;
  double last = 0;
  friend bool operator==(const AlertLine&, const AlertLine&) = default;
};

/// Where the input stands.
enum class InputState { Waiting, Reading, Ended, Failed };

/// The whole state of a run, passed to Update and returned by value.
struct model {
  Settings settings;
  std::string inputName;                 ///< the title when none is given: the file's path or "standard input"
  std::shared_ptr<Source> source;        ///< the live input; none when everything is read before the chart is drawn
  bool live = true;                      ///< on the terminal: the footer names the keys
  std::int64_t width = 0;                ///< terminal columns (0: not known yet)
  std::int64_t height = 0;               ///< terminal rows (0: not known yet)
  Shown data;                            ///< everything kept, up to the present
  std::optional<Shown> paused;           ///< the data as the screen was paused, while it is
  bool rate = false;                     ///< plotting the change a second rather than the values
  InputState input = InputState::Waiting;
  std::string error;                     ///< the read error's text when input is Failed
  std::string mistake;                   ///< why the run ended at once: the input cannot be read as asked
  std::uint64_t numbers = 0;
  std::uint64_t skipped = 0;
  std::uint64_t lines = 0;
  std::optional<Stamp> lastValue;        ///< when the last value arrived
  Stamp now;                             ///< the time of the last message
  SteadyTime nowAt{};                    ///< the same moment on the steady clock the points' arrivals are on
  bool split = false;                    ///< each series (each command's series) in a chart of its own

  // The legend and the footer's line rate.
  /// Each series' name, index = series; raw (a name from the input at most kMaxNameLength bytes). A series
  /// without one, or with an empty one, is shown by its number.
  std::vector<std::string> names;
  bool stats = false;                    ///< the legend shows each series' minimum, mean and maximum on screen
  std::vector<Summary> summaries;        ///< of an input read whole, each series' over all of it (InputMsg)
  std::vector<LineCount> lineCounts;     ///< arrivals of lines the line rate is measured over, oldest first
  std::optional<double> linesPerSecond;  ///< lines a second over the last few seconds; none until two arrivals

  // Commands run on a beat (-e) instead of an input. Their series follow each other in command order.
  std::shared_ptr<BeatSource> beats;     ///< the live beats; none when reading an input or printing
  std::vector<CommandState> commands;    ///< the commands, in order; empty when reading an input
  std::size_t namesGiven = 0;            ///< names set before the first beat (from the command line): kept
  std::uint64_t cutBytes = 0;            ///< output bytes past the cap of a run, so far
  std::optional<std::size_t> lastFailure;  ///< the command whose failure the footer shows

  // Alerts.
  std::vector<bool> alertBeyond;         ///< per alert rule: its series was beyond the line at its last value
  std::vector<AlertLine> alertLines;     ///< the crossings, oldest first, at most kAlertLinesKept
  std::size_t freshAlerts = 0;           ///< crossings found by the last message, which the bell rings for

  // The snapshot (the key w).
  std::optional<SnapshotMsg> snapshot;   ///< the last snapshot's file, or why it was not written

  friend bool operator==(const model&, const model&) = default;
};

/// The model a run starts from, before any input. Without a live source the chart is printed once, with
/// the statistics in its legend.
model StartingModel(Settings settings, std::string inputName, std::shared_ptr<Source> source);

/// The model of a run of `settings.commands` on a beat, before the first; `beats` runs them live (none
/// when the beats are read before the chart is printed).
model CommandsModel(Settings settings, std::shared_ptr<BeatSource> beats);

/// Starts reading the live input or running the commands, when there are any.
std::optional<Command> Init(const model& m);

/// Applies one message.
std::pair<model, std::optional<Command>> Update(model m, const Msg& msg);

/// The whole screen as one text: header, chart, footer.
std::string View(const model& m);

/// The colour of each series, in series order.
extern const std::array<std::uint8_t, kMaxSeries> kSeriesPalette;

}  // namespace plot
