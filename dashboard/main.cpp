// kaldorex: a simulated live market dashboard for the terminal.

#include <string>

#include "dashboard/model.h"
#include "ui/runner/runner.h"

int main() {
  const ui::Application<dashboard::model, dashboard::Msg> program{
      .init = [] { return dashboard::Init(); },
      .update = [](dashboard::model m, dashboard::Msg msg) { return dashboard::Update(std::move(m), msg); },
      .view = [](const dashboard::model& m) { return dashboard::View(m); },
  };
  const auto result = ui::Run(dashboard::StartingModel(), program, ui::Options{.altScreen = true});
  // On failure the report is written only once Run has returned, and the exit code becomes 1.
  if (!result.error) return 0;
  const std::string report = std::string("Error: ") + result.error->what();
  ui::WriteAfterRun(report);
  return 1;
}
