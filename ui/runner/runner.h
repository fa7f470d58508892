#pragma once
// The runner of the terminal UI loop: runs an application (Init/Update/View, see ui/vocabulary.h)
// full-screen on the terminal. Only a program's entry includes this.

#include <chrono>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ui/platform/backend.h"
#include "ui/clock.h"
#include "ui/runner/inbox.h"
#include "ui/text/key.h"
#include "ui/runner/terminal_run.h"
#include "ui/vocabulary.h"

namespace ui {

template <class Model>
struct RunResult {
  Model model;
  std::optional<Error> error;  ///< empty after a clean end
  /// The run ended on an interrupt: SIGINT or SIGQUIT, Ctrl+Break on Windows, or the interrupt key with
  /// Options::signalKeys. `error` then says "program was killed: program was interrupted"; a program that
  /// treats the interrupt as the user's way out (as a shell's Ctrl+C) may end cleanly instead.
  bool interrupted = false;
};

struct Options {
  bool altScreen = true;
  /// The terminal's signal keys stay signals, as in a shell (TerminalSetup in ui/platform/backend.h): Ctrl+C
  /// interrupts and Ctrl+Z suspends the whole foreground job, the pipeline feeding the program included,
  /// instead of arriving as the keys "ctrl+c" and "ctrl+z". Off, every key reaches the program.
  bool signalKeys = false;
};

namespace detail {

/// One run of `app`, as steps: Start, then turns (Turn) until one returns the run's result. Each step
/// handles one event or runs what is due at the time its clock gives, so a test can step a run with a
/// clock of its own; RunWith below is the blocking loop around the steps. Made, stepped and destroyed on
/// the loop's thread only.
template <class Model, class Msg>
class Loop {
 public:
  using Events = Inbox<Msg>;
  using Event = typename Events::Event;
  using Clock = std::chrono::steady_clock;
  /// The run's result once it has ended.
  using Ended = std::optional<RunResult<Model>>;

  Loop(Model initial, Application<Model, Msg> app, const LoopClock& clock)
      : app_(std::move(app)), clock_(clock), inbox_(stop_.get_token()), model_(std::move(initial)) {}

  /// Opens the terminal through `open` and takes it over, then calls Init, shows the first screen, starts
  /// reading input and launches Init's command. Ends the run when the terminal cannot be prepared (with
  /// the model as given and the error unchanged) or Init or View fails.
  Ended Start(Options options, const TerminalFactory& open) {
    try {
      run_.emplace(options.altScreen, TerminalSetup{.signalKeys = options.signalKeys}, inbox_, stop_, open, clock_);
    } catch (const std::exception& e) {
      return RunResult<Model>{std::move(model_), Error(e.what()), false};
    }
    return Guarded([&]() -> Ended {
      const auto made = clock_.Now();
      auto first = app_.init();
      run_->Show(app_.view(model_));
      run_->StartInput();
      Launch(std::move(first), made);
      return std::nullopt;
    });
  }

  /// One turn of the loop: runs what is due now, if anything is, before any event, so that a flood of events
  /// holds up neither timers nor paints; otherwise handles the next event, which `take` gives, waiting at
  /// most until the given deadline (or not at all); failing that, runs what has come due meanwhile.
  template <class Take>
  Ended Turn(Take&& take) {
    const auto deadline = NextDeadline();
    if (deadline && clock_.Now() >= *deadline) return RunDue();
    if (std::optional<Event> event = take(deadline)) return Handle(std::move(*event));
    return RunDue();
  }

  /// When the loop has work of its own next (a timer, a paint), if it has any.
  std::optional<Clock::time_point> NextDeadline() const { return run_->NextDeadline(); }
  /// Where the run's events wait; the backend and the commands deliver to it.
  Events& Queue() { return inbox_; }
  /// Waits until every command started so far on a task of its own has finished; each must end by itself.
  /// For a stepped run, whose tasks' messages are then in the inbox. (A stream's second message waits for
  /// the loop to take its first, so only a stream of at most one message ends while the loop waits here.)
  void AwaitTasks() { run_->AwaitTasks(); }

 private:
  // Runs `step`; an exception escaping it (application code, a write) ends the run as a panic.
  template <class Step>
  Ended Guarded(Step&& step) {
    try {
      return step();
    } catch (...) {
      return End(Failure{std::string(kPanicked), CurrentPanic()});
    }
  }

  Ended RunDue() {
    return Guarded([&]() -> Ended {
      run_->RunDue(clock_.Now());
      return std::nullopt;
    });
  }

  // Each event either goes on to the application, and the loop goes on, or ends the run.
  Ended Handle(Event event) {
    return Guarded([&]() -> Ended {
      return std::visit(Overload{
                            [&](Msg& msg) -> Ended { return Step(std::move(msg)); },
                            [&](typename Events::KeyPress& key) -> Ended {
                              return Step(Msg(KeyMsg{KeyName(key.key)}));
                            },
                            [&](const typename Events::Resized& resized) -> Ended {
                              run_->Resize(resized.size);
                              return Step(Msg(WindowSizeMsg{resized.size.columns, resized.size.rows}));
                            },
                            [&](const typename Events::QuitRequest&) -> Ended {
                              run_->Show(app_.view(model_));
                              return End(std::nullopt);
                            },
                            [&](const typename Events::InterruptRequest&) -> Ended {
                              return End(Failure{std::string(kInterrupted), std::nullopt}, true);
                            },
                            [&](Failure& failure) -> Ended { return End(std::move(failure)); },
                            [&](typename Events::SuspendRequest& suspend) -> Ended {
                              run_->Suspend(suspend.deadline);
                              suspend.back.set_value();
                              return std::nullopt;
                            },
                            [&](const typename Events::ResumeRequest&) -> Ended {
                              run_->Resume();
                              return std::nullopt;
                            },
                            [&](typename Events::Streamed& streamed) -> Ended { return Step(std::move(streamed.msg)); },
                        },
                        event);
    });
  }

  Ended Step(Msg msg) {
    const auto made = clock_.Now();
    auto [next, cmd] = app_.update(std::move(model_), std::move(msg));
    model_ = std::move(next);
    Launch(std::move(cmd), made);
    run_->Show(app_.view(model_));
    return std::nullopt;
  }

  // Starts `cmd`, returned by an Init or Update call that started at `made`.
  void Launch(std::optional<Cmd<Msg>> cmd, Clock::time_point made) {
    if (!cmd) return;
    auto kind = std::move(*cmd).Which();
    std::visit(Overload{
                   [&](typename Cmd<Msg>::Quitting) { inbox_.Quit(); },
                   [&](typename Cmd<Msg>::Timer& timer) {
                     run_->Schedule(made + timer.delay, [this, fire = std::move(timer.fire)](Clock::time_point at) {
                       inbox_.Post(fire(clock_.WallTime(at)));
                     });
                   },
                   [&](typename Cmd<Msg>::Task& task) {
                     run_->StartTask([this, work = std::move(task.work)](std::stop_token stop) {
                       if (auto msg = work(std::move(stop))) inbox_.Post(std::move(*msg));
                     });
                   },
                   [&](typename Cmd<Msg>::Stream& stream) {
                     run_->StartTask([this, work = std::move(stream.work)](std::stop_token stop) {
                       const auto turn = std::make_shared<typename Events::StreamTurn>();
                       const typename Cmd<Msg>::Send send = [this, &turn](Msg msg) {
                         return inbox_.PostInTurn(std::move(msg), turn);
                       };
                       work(send, std::move(stop));
                     });
                   },
               },
               kind);
  }

  // Ends the run: cleanly without `failure`, killed with it; `interrupted` when an interrupt ends it.
  RunResult<Model> End(std::optional<Failure> failure, bool interrupted = false) {
    std::optional<Error> error;
    if (auto text = run_->Finish(std::move(failure))) error.emplace(*text);
    return {std::move(model_), std::move(error), interrupted};
  }

  Application<Model, Msg> app_;
  const LoopClock& clock_;
  std::stop_source stop_;
  Events inbox_;
  Model model_;
  std::optional<TerminalRun> run_;  // last: its ending stops the tasks that post to the inbox
};

/// Runs on the terminal that `open` provides, blocking until the run ends; Run uses this platform's
/// terminal. The loop's thread sleeps in the inbox until an event comes or its next deadline.
template <class Model, class Msg>
RunResult<Model> RunWith(Model initial, Application<Model, Msg> app, Options options, const TerminalFactory& open) {
  Loop<Model, Msg> loop(std::move(initial), std::move(app), SteadyClock::Instance());
  if (auto ended = loop.Start(options, open)) return std::move(*ended);
  const auto sleep = [&](std::optional<std::chrono::steady_clock::time_point> deadline) {
    return loop.Queue().TakeUntil(deadline);
  };
  for (;;) {
    if (auto ended = loop.Turn(sleep)) return std::move(*ended);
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
