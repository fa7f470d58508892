// kaldorex-plot: plots the numbers of a pipe or a file, live, in the terminal.

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plot/input.h"
#include "plot/intake.h"
#include "plot/live_source.h"
#include "plot/local_time.h"
#include "plot/model.h"
#include "plot/options.h"
#include "plot/printable.h"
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

// Standard output is not a terminal: read everything here, print the chart once, touch no terminal.
int PrintChart(plot::model start, plot::Input& input, std::vector<std::size_t> columns) {
  using Clock = std::chrono::steady_clock;
  plot::Intake intake(std::move(columns), Clock::now());
  std::vector<char> buffer(64 * 1024);
  std::string error;
  for (bool reading = true; reading;) {
    const plot::ReadResult read = input.Read(buffer, std::chrono::seconds(1), std::stop_token{});
    switch (read.kind) {
      case plot::ReadResult::Kind::Data:
        intake.Take(std::string_view(buffer.data(), read.size));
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
  plot::InputMsg all = intake.Collect(Clock::now(), plot::LocalStamp(std::chrono::system_clock::now()));
  all.ended = true;
  all.error = error;

  const plot::Settings& settings = start.settings;
  const ui::WindowSizeMsg size{settings.width, settings.height};
  plot::model m = plot::Update(std::move(start), size).first;
  m = plot::Update(std::move(m), all).first;
  if (!plot::WriteStandardOutputAll(plot::View(m) + "\n")) return kRunError;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = plot::ParseCommandLine(arguments);
  if (const auto* exit = std::get_if<plot::Exit>(&parsed)) {
    std::fputs(exit->standardOutput.c_str(), stdout);
    std::fputs(exit->standardError.c_str(), stderr);
    return exit->status;
  }
  plot::Settings settings = std::get<plot::Settings>(std::move(parsed));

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
  const auto start = std::chrono::steady_clock::now();

  if (!plot::StandardOutputIsTerminal()) {
    auto columns = settings.columns;
    return PrintChart(plot::StartingModel(std::move(settings), inputName, nullptr, start), *input, std::move(columns));
  }

  auto source = std::make_shared<plot::LiveSource>(std::move(input), settings.columns, start);
  const plot::model first = plot::StartingModel(std::move(settings), inputName, std::move(source), start);
  const ui::Application<plot::model, plot::Msg> plotter{
      .init = [&first] { return plot::Init(first); },
      .update = [](plot::model m, plot::Msg msg) { return plot::Update(std::move(m), msg); },
      .view = [](const plot::model& m) { return plot::View(m); },
  };
  // Ctrl+C interrupts the whole pipeline, as for any command in a shell, and is the user's way out.
  const auto result = ui::Run(first, plotter, ui::Options{.altScreen = true, .signalKeys = true});
  if (!result.error || result.interrupted) return 0;
  const std::string_view error = result.error->what();
  if (error.starts_with(kNoTerminal))
    return Fail(kRunError, "no terminal to read keys from: " + plot::Printable(error.substr(kNoTerminal.size())));
  return Fail(kRunError, plot::Printable(error));
}
