// kaldorex-plot: plots the numbers of a pipe or a file, live, in the terminal.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plot/alerts.h"
#include "plot/commands/command_beats.h"
#include "plot/input/input.h"
#include "plot/input/intake.h"
#include "plot/input/live_source.h"
#include "plot/local_time.h"
#include "plot/model.h"
#include "plot/options.h"
#include "plot/screen/printable.h"
#include "plot/commands/process.h"
#include "ui/runner/runner.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kRunError = 1;
// The loop's error when it has no terminal to read keys from.
constexpr std::string_view kNoTerminal = "error opening file: ";

int Fail(int status, const std::string& line) {
  std::fputs(("kaldorex-plot: " + line + "\n").c_str(), stderr);
  return status;
}

// The input cannot give the columns asked for: a mistake of the command line, found in the input.
int Mistake(const std::string& mistake) { return Fail(kUsageError, mistake + " (see kaldorex-plot --help)"); }

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Points a printed chart of the whole input is drawn from: twice its width, so that every column is the
// mean of its share of the input, give or take the chart's resampling of at most two points to one; and
// room in the history for the last value read besides.
std::size_t WholeInputPoints(std::int64_t width) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(2 * width, 2, plot::kHistoryCap - 2));
}

// Standard output is not a terminal: read everything here, print the chart once, touch no terminal.
int PrintChart(plot::model start, plot::Input& input) {
  using Clock = std::chrono::steady_clock;
  const plot::Settings& settings = start.settings;
  // Unless -w asks for the latest points, the chart shows the whole input.
  plot::Intake intake(settings.columns, Clock::now(), settings.window > 0 ? 0 : WholeInputPoints(settings.width));
  std::vector<char> buffer(64 * 1024);
  std::string error;
  for (bool reading = true; reading;) {
    const plot::ReadResult read = input.Read(buffer, std::chrono::seconds(1), std::stop_token{});
    switch (read.kind) {
      case plot::ReadResult::Kind::Data:
        intake.Take(std::string_view(buffer.data(), read.size));
        if (const std::string mistake = intake.Mistake(); !mistake.empty()) return Mistake(mistake);
        break;
      case plot::ReadResult::Kind::Quiet:
        break;
      case plot::ReadResult::Kind::Failed:
        error = read.error;
        [[fallthrough]];
      case plot::ReadResult::Kind::End:
        intake.Finish();
        reading = false;
        break;
    }
  }
  if (const std::string mistake = intake.Mistake(); !mistake.empty()) return Mistake(mistake);
  plot::InputMsg all = intake.Collect(Clock::now(), plot::LocalStamp(std::chrono::system_clock::now()));
  all.ended = true;
  all.error = error;

  const ui::WindowSizeMsg size{settings.width, settings.height};
  plot::model m = plot::Update(std::move(start), size).first;
  m = plot::Update(std::move(m), all).first;
  if (!plot::WriteStandardOutputAll(plot::View(m) + "\n")) return kRunError;
  return 0;
}

// Standard output is not a terminal: run the commands' beats here, print the chart once they are done. A
// signal that asks the program to end ends the commands first.
int PrintCommands(plot::model start, plot::CommandBeats& beats) {
  std::stop_source stop;
  std::optional<plot::EndOnSignals> signals;
  try {
    signals.emplace(stop);
  } catch (const std::exception& e) {
    return Fail(kRunError, plot::Printable(e.what()));
  }
  const plot::Settings& settings = start.settings;
  const ui::WindowSizeMsg size{settings.width, settings.height};
  plot::model m = plot::Update(std::move(start), size).first;
  while (std::optional<plot::BeatMsg> beat = beats.Next(stop.get_token())) {
    const bool ended = beat->ended;
    m = plot::Update(std::move(m), *beat).first;
    if (ended) break;
  }
  if (signals->Caught()) signals->EndAsCaught();  // the commands have been ended by the stop
  if (!plot::WriteStandardOutputAll(plot::View(m) + "\n")) return kRunError;
  return 0;
}

// The live screen on the terminal, from `first` until the user quits.
int RunLive(const plot::model& first) {
  const ui::Application<plot::model, plot::Msg> plotter{
      .init = [&first] { return plot::Init(first); },
      .update = [](plot::model m, plot::Msg msg) { return plot::Update(std::move(m), msg); },
      .view = [](const plot::model& m) { return plot::View(m); },
  };
  // Ctrl+C interrupts the whole pipeline, as for any command in a shell, and is the user's way out.
  const auto result = ui::Run(first, plotter, ui::Options{.altScreen = true, .signalKeys = true});
  if (!result.model.mistake.empty()) return Mistake(result.model.mistake);
  if (!result.error || result.interrupted) return 0;
  const std::string_view error = result.error->what();
  if (error.starts_with(kNoTerminal))
    return Fail(kRunError, "no terminal to read keys from: " + plot::Printable(error.substr(kNoTerminal.size())));
  return Fail(kRunError, plot::Printable(error));
}

// -e: the commands run on a beat, with no input read.
int RunCommands(plot::Settings settings) {
  if (plot::StandardInputIsData())
    return Fail(kUsageError, "-e runs commands and reads no input, but standard input holds data (give it < /dev/null)");
  const bool printed = !plot::StandardOutputIsTerminal();
  if (printed && settings.samples == 0)
    return Fail(kUsageError, "a printed chart of commands needs --samples N: the beats to run before it is printed");
  std::unique_ptr<plot::Processes> processes;
  try {
    processes = plot::OpenProcesses();
  } catch (const std::exception& e) {
    return Fail(kRunError, plot::Printable(e.what()));
  }
  const auto start = std::chrono::steady_clock::now();
  auto beats = std::make_shared<plot::CommandBeats>(settings, std::move(processes), start);
  if (printed) return PrintCommands(plot::CommandsModel(std::move(settings), nullptr), *beats);
  return RunLive(plot::CommandsModel(std::move(settings), std::move(beats)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool printing = !plot::StandardOutputIsTerminal();
  auto parsed = plot::ParseCommandLine(arguments, {.standardOutputIsTerminal = !printing,
                                                   .noColor = EnvironmentValue("NO_COLOR"),
                                                   .term = EnvironmentValue("TERM")});
  if (const auto* exit = std::get_if<plot::Exit>(&parsed)) {
    std::fputs(exit->standardOutput.c_str(), stdout);
    std::fputs(exit->standardError.c_str(), stderr);
    return exit->status;
  }
  plot::Settings settings = std::get<plot::Settings>(std::move(parsed));
  if (!settings.commands.empty()) return RunCommands(std::move(settings));

  const bool fromStandardInput = settings.file.empty() || settings.file == "-";
  if (fromStandardInput && plot::StandardInputIsTerminal())
    return Fail(kUsageError, "standard input is a terminal: pipe numbers into it or name a file (see kaldorex-plot --help)");
  std::unique_ptr<plot::Input> input;
  try {
    input = plot::OpenInput(settings.file);
  } catch (const plot::OpenError& e) {
    return Fail(kUsageError, "cannot open '" + plot::Printable(settings.file) + "': " + plot::Printable(e.what()));
  }
  const std::string inputName = fromStandardInput ? "standard input" : settings.file;
  // Every series' name is known before the input is read, so an alert on no series is a mistake now, not a
  // silence later.
  if (const auto unmatched = plot::UnmatchedAlertName(settings.alerts, plot::StartingModel(settings, inputName, nullptr).names))
    return Fail(kUsageError, "--alert: no series is named '" + plot::Printable(*unmatched) +
                                 "': name one by its number 1 to 8 (see kaldorex-plot --help)");
  const auto start = std::chrono::steady_clock::now();

  if (printing) return PrintChart(plot::StartingModel(std::move(settings), inputName, nullptr), *input);

  auto source = std::make_shared<plot::LiveSource>(std::move(input), settings.columns, start,
                                                   ui::SteadyClock::Instance());
  return RunLive(plot::StartingModel(std::move(settings), inputName, std::move(source)));
}
