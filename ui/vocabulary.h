#pragma once
// What an application sees of the terminal UI loop: the messages the loop delivers and the commands it
// runs. An application is a state machine over a value `Model` and a message type `Msg`, a std::variant
// that holds at least ui::KeyMsg and ui::WindowSizeMsg plus the application's own messages. Update returns
// the new model and at most one command; tasks and streams run on threads of their own, timers on the loop's
// thread, and their messages come back to Update, one at a time, on the loop's thread. Running one is the
// runner's business (ui/runner/runner.h), which only a program's entry includes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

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

/// Deferred work: the quit command, a timer or a task, which yield at most one message, or a stream, which
/// yields one after another. Made by Quit, Tick, Streaming or from a plain function; each value is exactly
/// one of the four kinds (Which).
template <class Msg>
class Cmd {
 public:
  /// Work run on a task of its own; it must return promptly (with nothing) once `stop` is requested.
  using Work = std::function<std::optional<Msg>(std::stop_token stop)>;
  /// Hands the loop a stream's next message. It waits while the loop has not yet taken the stream's message
  /// before, so a stream runs at most one message ahead of the loop however fast it makes them. False once
  /// the run is ending: nothing was handed over, and the stream's work should return.
  using Send = std::function<bool(Msg msg)>;
  /// Work of a stream, run on a task of its own for as long as it lasts, handing its messages to `send`; it
  /// must return promptly once `stop` is requested.
  using StreamWork = std::function<void(const Send& send, std::stop_token stop)>;

  /// The quit command: ends the run cleanly once the loop reaches it.
  struct Quitting {};
  /// A timer: yields fire(firing time) once `delay` has passed, counted from the start of the Init or Update
  /// call that made it. Timers fire on the loop's thread, between messages, so `fire` must return quickly.
  struct Timer {
    std::chrono::nanoseconds delay;
    std::function<Msg(std::chrono::system_clock::time_point firing)> fire;
  };
  /// Work run on a task of its own, whose message, if any, comes back when it is done.
  struct Task {
    Work work;
  };
  /// Work run on a task of its own that hands over message after message as it makes them: input that keeps
  /// coming costs no command per message, and the task waits for its next input by itself.
  struct Stream {
    StreamWork work;
  };
  using Kind = std::variant<Quitting, Timer, Task, Stream>;

  /// A task running `work`. Throws std::invalid_argument for an empty `work`, which would do nothing.
  explicit Cmd(Work work) : kind_(Task{std::move(work)}) {
    if (!std::get<Task>(kind_).work) throw std::invalid_argument("a command needs work to run");
  }

  /// The quit command: ends the run cleanly once the loop reaches it.
  static Cmd Quit() { return Cmd(std::in_place, Quitting{}); }

  /// A timer command: yields fn(firing time) once `delay` has passed, counted from the start of the Init or
  /// Update call that returns it. Timers fire on the loop's thread, between messages, so `fn` must return
  /// quickly.
  template <class Fn>
  static Cmd Tick(std::chrono::nanoseconds delay, Fn fn) {
    return Cmd(std::in_place, Timer{delay, [fn = std::move(fn)](std::chrono::system_clock::time_point firing) {
                                   return Msg(fn(firing));
                                 }});
  }

  /// A stream running `work`. Throws std::invalid_argument for an empty `work`, which would do nothing.
  static Cmd Streaming(StreamWork work) {
    if (!work) throw std::invalid_argument("a stream needs work to run");
    return Cmd(std::in_place, Stream{std::move(work)});
  }

  /// Which kind of command this is, with what it holds.
  const Kind& Which() const& { return kind_; }
  Kind Which() && { return std::move(kind_); }
  bool IsQuit() const { return std::holds_alternative<Quitting>(kind_); }

 private:
  Cmd(std::in_place_t, Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

/// Handles a message with std::visit: one callable per kind of message, e.g.
/// std::visit(ui::Overload{[](const ui::KeyMsg& key) { ... }, [](const ui::WindowSizeMsg& size) { ... }}, msg).
template <class... Handlers>
struct Overload : Handlers... {
  using Handlers::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates (clang 14).
template <class... Handlers>
Overload(Handlers...) -> Overload<Handlers...>;

/// The application the loop runs. All three run on the loop's thread only.
template <class Model, class Msg>
struct Application {
  std::function<std::optional<Cmd<Msg>>()> init;
  std::function<std::pair<Model, std::optional<Cmd<Msg>>>(Model, Msg)> update;
  std::function<std::string(const Model&)> view;
};

}  // namespace ui
