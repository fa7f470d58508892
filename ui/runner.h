#pragma once
// The runner of the terminal UI loop: runs an application (Init/Update/View, see ui/vocabulary.h)
// full-screen on the terminal. Only a program's entry includes this.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ui/backend.h"
#include "ui/inbox.h"
#include "ui/key.h"
#include "ui/terminal_run.h"
#include "ui/vocabulary.h"

namespace ui {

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
  std::optional<TerminalRun> run;
  try {
    run.emplace(options.altScreen, inbox, [&inbox] { inbox.Wake(); }, stop, open);
  } catch (const std::exception& e) {
    return {std::move(initial), Error(e.what())};
  }

  Model model = std::move(initial);
  const auto end = [&](std::optional<Failure> failure) -> RunResult<Model> {
    std::optional<Error> error;
    if (auto text = run->Finish(std::move(failure))) error.emplace(*text);
    return {std::move(model), std::move(error)};
  };
  const auto launch = [&](std::optional<Cmd<Msg>> cmd) {
    if (!cmd) return;
    if (cmd->IsQuit()) {
      inbox.Quit();
      return;
    }
    const auto due = cmd->Due();
    // A timer runs on the loop's thread; other commands run on their own.
    run->Launch(due, [&inbox, cmd = std::move(*cmd)](std::stop_token stop) {
      if (auto msg = cmd.Run(std::move(stop))) inbox.Post(std::move(*msg));
    });
  };
  const auto step = [&](Msg msg) {
    auto [next, cmd] = app.update(std::move(model), std::move(msg));
    model = std::move(next);
    launch(std::move(cmd));
    run->Show(app.view(model));
  };

  try {
    auto first = app.init();
    run->Show(app.view(model));
    run->StartInput();
    launch(std::move(first));
    // Each event either goes on to the application, and the loop goes on, or ends the run.
    using Ended = std::optional<RunResult<Model>>;
    const auto handle = Overload{
        [&](Msg& msg) -> Ended {
          step(std::move(msg));
          return std::nullopt;
        },
        [&](typename Events::KeyPress& key) -> Ended {
          step(Msg(KeyMsg{KeyName(key.key)}));
          return std::nullopt;
        },
        [&](const typename Events::Resized& resized) -> Ended {
          run->Resize(resized.size);
          step(Msg(WindowSizeMsg{resized.size.columns, resized.size.rows}));
          return std::nullopt;
        },
        [&](const typename Events::QuitRequest&) -> Ended {
          run->Show(app.view(model));
          return end(std::nullopt);
        },
        [&](const typename Events::InterruptRequest&) -> Ended {
          return end(Failure{std::string(kInterrupted), std::nullopt});
        },
        [&](Failure& failure) -> Ended { return end(std::move(failure)); },
    };
    for (;;) {
      auto taken = inbox.TakeUntil(run->NextDeadline());
      if (!taken) {
        run->RunDue();
        continue;
      }
      if (Ended ended = std::visit(handle, *taken)) return std::move(*ended);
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
