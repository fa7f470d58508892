// ui_demo: a small application for the loop's end-to-end tests. It shows a tick counter, the last key,
// the terminal size and the number of keys; ticks every 100 ms; "q" and "esc" quit, "!" makes Update throw and "@" starts a
// command that throws. Prints "Error: ..." after a failed run and then exits with status 1.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "ui/program.h"

namespace {

struct Tick {};
using Msg = std::variant<ui::KeyMsg, ui::WindowSizeMsg, Tick>;
using Command = ui::Cmd<Msg>;

struct Model {
  int ticks = 0;
  std::string lastKey = "none";
  long keys = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

Command NextTick() {
  return Command::Tick(std::chrono::milliseconds(100), [](std::chrono::system_clock::time_point) { return Tick{}; });
}

std::pair<Model, std::optional<Command>> Update(Model model, const Msg& msg) {
  if (const auto* key = std::get_if<ui::KeyMsg>(&msg)) {
    if (key->name == "q" || key->name == "esc") return {std::move(model), Command::Quit()};
    if (key->name == "!") throw std::runtime_error("update failed on purpose");
    model.lastKey = key->name;
    ++model.keys;
    if (key->name == "@") {
      return {std::move(model), Command([](std::stop_token) -> std::optional<Msg> {
                throw std::runtime_error("command failed on purpose");
              })};
    }
    return {std::move(model), std::nullopt};
  }
  if (const auto* size = std::get_if<ui::WindowSizeMsg>(&msg)) {
    model.width = size->width;
    model.height = size->height;
    return {std::move(model), std::nullopt};
  }
  ++model.ticks;
  return {std::move(model), NextTick()};
}

std::string View(const Model& model) {
  return "ticks " + std::to_string(model.ticks) + "\nkey " + model.lastKey + "\nsize " +
         std::to_string(model.width) + "x" + std::to_string(model.height) + "\nkeys " + std::to_string(model.keys);
}

}  // namespace

int main() {
  const ui::Application<Model, Msg> demo{
      .init = [] { return std::optional<Command>(NextTick()); },
      .update = [](Model model, Msg msg) { return Update(std::move(model), msg); },
      .view = View,
  };
  const auto result = ui::Run(Model{}, demo);
  if (!result.error) return 0;
  const std::string report = std::string("Error: ") + result.error->what();
  ui::WriteAfterRun(report);
  return 1;
}
