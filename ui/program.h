#pragma once
// The terminal UI loop: runs an application (Init/Update/View) full-screen on the terminal.
//
// The application is a state machine over a value `Model` and a message type `Msg`, a std::variant that
// holds at least ui::KeyMsg and ui::WindowSizeMsg plus the application's own messages. Update returns
// the new model and at most one command; commands run on tasks of their own and their messages come back
// to Update, one at a time, on the loop's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ui/backend.h"
#include "ui/inbox.h"
#include "ui/runtime.h"

namespace ui {

/// One key press, by name: "q", "Q", "esc", "ctrl+c", "alt+q", "up", "f1", "ñ" ...
struct KeyMsg {
  std::string name;
  friend bool operator==(const KeyMsg&, const KeyMsg&) = default;
};

/// The terminal's size in cells.
struct WindowSizeMsg {
  std::int64_t width = 0;   ///< columns
  std::int64_t height = 0;  ///< rows
  friend bool operator==(const WindowSizeMsg&, const WindowSizeMsg&) = default;
};

/// Deferred work that yields at most one message. Made by Tick, Quit or from a plain function.
template <class Msg>
class Cmd {
 public:
  /// Work run on a task of its own; it must return promptly (with nothing) once `stop` is requested.
  using Work = std::function<std::optional<Msg>(std::stop_token stop)>;

  explicit Cmd(Work work) : work_(std::move(work)) {}

  /// The quit command: ends the run cleanly once the loop reaches it.
  static Cmd Quit() { return Cmd(); }

  bool IsQuit() const { return !work_; }
  /// When the work must start: a timer's deadline, or nothing for "now".
  std::optional<std::chrono::steady_clock::time_point> Due() const { return due_; }
  std::optional<Msg> Run(std::stop_token stop) const { return work_(std::move(stop)); }

  /// A timer command: yields fn(firing time) once `delay` has passed, counted from this call. Timers run
  /// on the loop's thread, between messages, so `fn` must return quickly.
  template <class Fn>
  static Cmd Tick(std::chrono::nanoseconds delay, Fn fn) {
    Cmd cmd([fn = std::move(fn)](std::stop_token) -> std::optional<Msg> {
      return Msg(fn(std::chrono::system_clock::now()));
    });
    cmd.due_ = std::chrono::steady_clock::now() + delay;
    return cmd;
  }

 private:
  Cmd() = default;
  Work work_;
  std::optional<std::chrono::steady_clock::time_point> due_;
};

/// The application the loop runs. All three run on the loop's thread only.
template <class Model, class Msg>
struct Application {
  std::function<std::optional<Cmd<Msg>>()> init;
  std::function<std::pair<Model, std::optional<Cmd<Msg>>>(Model, Msg)> update;
  std::function<std::string(const Model&)> view;
};

template <class Model>
struct RunResult {
  Model model;
  std::optional<Error> error;  ///< empty after a clean end
};

struct Options {
  bool altScreen = true;
};

namespace detail {

/// Run on the terminal that `open` provides; Run uses this platform's terminal.
template <class Model, class Msg>
RunResult<Model> RunWith(Model initial, Application<Model, Msg> app, Options options,
                         const TerminalFactory& open) {
  using Events = Inbox<Msg>;
  std::stop_source stop;
  Events inbox(stop.get_token());
  std::optional<Runtime> runtime;
  try {
    runtime.emplace(options.altScreen, inbox, stop, open);
  } catch (const std::exception& e) {
    return {std::move(initial), Error(e.what())};
  }

  Model model = std::move(initial);
  const auto end = [&](std::optional<Failure> failure) -> RunResult<Model> {
    std::optional<Error> error;
    if (auto text = runtime->Finish(std::move(failure))) error.emplace(*text);
    return {std::move(model), std::move(error)};
  };
  const auto launch = [&](std::optional<Cmd<Msg>> cmd) {
    if (!cmd) return;
    if (cmd->IsQuit()) {
      inbox.Quit();
      return;
    }
    const auto due = cmd->Due();
    runtime->Launch(due, [&inbox, cmd = std::move(*cmd)](std::stop_token stop) {
      if (auto msg = cmd.Run(std::move(stop))) inbox.Post(std::move(*msg));
    });
  };
  const auto step = [&](Msg msg) {
    // Update gets a copy, so that the model stays whole when Update throws.
    auto [next, cmd] = app.update(model, std::move(msg));
    model = std::move(next);
    launch(std::move(cmd));
    runtime->Show(app.view(model));
  };

  try {
    auto first = app.init();
    runtime->Show(app.view(model));
    runtime->StartInput();
    launch(std::move(first));
    for (;;) {
      auto taken = inbox.TakeUntil(runtime->NextTimer());
      if (!taken) {
        runtime->RunDueTimers();
        continue;
      }
      auto& event = *taken;
      if (auto* msg = std::get_if<Msg>(&event)) {
        step(std::move(*msg));
      } else if (auto* key = std::get_if<typename Events::KeyPress>(&event)) {
        step(Msg(KeyMsg{std::move(key->name)}));
      } else if (auto* resized = std::get_if<typename Events::Resized>(&event)) {
        runtime->Resize(resized->size);
        step(Msg(WindowSizeMsg{resized->size.columns, resized->size.rows}));
      } else if (std::holds_alternative<typename Events::QuitRequest>(event)) {
        runtime->Show(app.view(model));
        return end(std::nullopt);
      } else if (std::holds_alternative<typename Events::InterruptRequest>(event)) {
        return end(Failure{std::string(kInterrupted), std::nullopt});
      } else {
        return end(std::get<Failure>(std::move(event)));
      }
    }
  } catch (...) {
    return end(Failure{std::string(kPanicked), CurrentPanic()});
  }
}

}  // namespace detail

/// Writes a line for the user after the run (the entry's error line) to standard output, giving up on a
/// terminal that does not take it within a moment.
inline void WriteAfterRun(std::string_view text) {
  WriteStandardOutput(text, std::chrono::steady_clock::now() + kReportPatience);
}

/// Runs `app` full-screen on the terminal, starting from `initial`, until it quits or fails. Blocks; the
/// terminal is given back before it returns. `Msg` is a std::variant holding KeyMsg, WindowSizeMsg and the
/// application's own messages. The error is empty after a clean end (quit command, terminate signal).
template <class Model, class Msg>
RunResult<Model> Run(Model initial, Application<Model, Msg> app, Options options = {}) {
  return detail::RunWith(std::move(initial), std::move(app), options, TerminalFactory(OpenTerminal));
}

}  // namespace ui
