// ui_demo: a small application for the loop's end-to-end tests. It shows a tick counter, the last key,
// the terminal size and the number of keys; ticks every 100 ms; "q" and "esc" quit, "!" makes Update throw and "@" starts a
// command that throws. Its terminal fails on purpose inside the loop: "%" makes the paint's write throw
// std::bad_alloc, "&" makes the key reader's delivery of that key throw it, on the reader's own thread, and
// "^" makes that delivery and then the report of its failure throw, so that the exception escapes the
// reader's thread and ends the process through std::terminate. Prints "Error: ..." after
// a failed run and then exits with status 1.

#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <string_view>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "ui/runner/runner.h"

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

// The screen text that makes the paint's write fail.
constexpr std::string_view kPaintFails = "paint fails";
// The failure whose report fails too.
constexpr std::string_view kReportFails = "the report fails too";

// The platform's terminal, but for the failures above. The key reader delivers keys through `keys`.
class FailingTerminal final : public ui::Terminal {
 public:
  FailingTerminal(ui::EventSink& sink, const ui::TerminalSetup& setup)
      : keys_(sink), terminal_(ui::OpenTerminal(keys_, setup)) {}

  std::size_t WriteSome(std::string_view bytes) override {
    if (bytes.find(kPaintFails) != std::string_view::npos) throw std::bad_alloc();
    return terminal_->WriteSome(bytes);
  }
  bool AwaitRoom(Clock::time_point deadline) override { return terminal_->AwaitRoom(deadline); }
  void StartInput(std::stop_token stop) override { terminal_->StartInput(std::move(stop)); }
  void StopInput() override { terminal_->StopInput(); }
  void Restore() override { terminal_->Restore(); }
  void ReportPanic(std::string_view report, const ui::StackTrace& trace) override {
    terminal_->ReportPanic(report, trace);
  }
  void PrepareCrashHandBack(std::string_view bytes) override { terminal_->PrepareCrashHandBack(bytes); }

 private:
  class FailingKeys final : public ui::EventSink {
   public:
    explicit FailingKeys(ui::EventSink& sink) : sink_(sink) {}
    void Key(ui::Key key) override {
      if (key == ui::Key{.base = U'&'}) throw std::bad_alloc();
      if (key == ui::Key{.base = U'^'}) throw std::runtime_error(std::string(kReportFails));
      sink_.Key(std::move(key));
    }
    void Resize(ui::TerminalSize size) override { sink_.Resize(size); }
    void Interrupt() override { sink_.Interrupt(); }
    void Quit() override { sink_.Quit(); }
    void Fail(ui::Failure failure) override {
      if (failure.panic && failure.panic->description == kReportFails) throw std::runtime_error("report failed");
      sink_.Fail(std::move(failure));
    }
    std::future<void> Suspend(std::chrono::steady_clock::time_point deadline) override {
      return sink_.Suspend(deadline);
    }
    void Resume() override { sink_.Resume(); }

   private:
    ui::EventSink& sink_;
  };

  FailingKeys keys_;
  std::unique_ptr<ui::Terminal> terminal_;
};

std::string View(const Model& model) {
  if (model.lastKey == "%") return std::string(kPaintFails);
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
  const auto result =
      ui::detail::RunWith(Model{}, demo, ui::Options{}, [](ui::EventSink& sink, const ui::TerminalSetup& setup) {
        return std::unique_ptr<ui::Terminal>(std::make_unique<FailingTerminal>(sink, setup));
      });
  if (!result.error) return 0;
  const std::string report = std::string("Error: ") + result.error->what();
  ui::WriteAfterRun(report);
  return 1;
}
