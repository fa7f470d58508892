#pragma once
// What an application sees of the terminal UI loop: the messages the loop delivers and the commands it
// runs. An application is a state machine over a value `Model` and a message type `Msg`, a std::variant
// that holds at least ui::KeyMsg and ui::WindowSizeMsg plus the application's own messages. Update returns
// the new model and at most one command; commands run on tasks of their own (timers on the loop's thread)
// and their messages come back to Update, one at a time, on the loop's thread. Running one is the
// runner's business (ui/runner.h), which only a program's entry includes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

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
