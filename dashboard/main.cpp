// kaldorex: a simulated live market dashboard for the terminal.

#include <string>

#include "dashboard/model.h"
#include "ui/runner.h"

int main() {
  const ui::Application<app::model, app::Msg> dashboard{
      .init = [] { return app::Init(); },
      .update = [](app::model m, app::Msg msg) { return app::Update(std::move(m), msg); },
      .view = [](const app::model& m) { return app::View(m); },
  };
  const auto result = ui::Run(app::StartingModel(), dashboard, ui::Options{.altScreen = true});
  if (!result.error) return 0;
  const std::string report = std::string("Error: ") + result.error->what();
  ui::WriteAfterRun(report);
  return 1;
}
