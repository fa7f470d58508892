#pragma once
// An EventSink that records what it is given, for tests of the backend's pieces.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "ui/platform/backend.h"
#include "ui/text/key.h"

namespace ui::windows::recording {

struct KeyEvent {
  std::string name;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};
struct ResizeEvent {
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  friend bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};
struct InterruptEvent {
  friend bool operator==(const InterruptEvent&, const InterruptEvent&) = default;
};
struct QuitEvent {
  friend bool operator==(const QuitEvent&, const QuitEvent&) = default;
};
struct FailEvent {
  std::string cause;
  std::string panic;  ///< the panic's description; empty when the failure carries none
  friend bool operator==(const FailEvent&, const FailEvent&) = default;
};
using Event = std::variant<KeyEvent, ResizeEvent, InterruptEvent, QuitEvent, FailEvent>;

inline std::string Describe(const Event& event) {
  struct Visitor {
    std::string operator()(const KeyEvent& e) const { return "key " + e.name; }
    std::string operator()(const ResizeEvent& e) const {
      return "resize " + std::to_string(e.columns) + "x" + std::to_string(e.rows);
    }
    std::string operator()(const InterruptEvent&) const { return "interrupt"; }
    std::string operator()(const QuitEvent&) const { return "quit"; }
    std::string operator()(const FailEvent& e) const {
      return "fail " + e.cause + (e.panic.empty() ? "" : " (" + e.panic + ")");
    }
  };
  return std::visit(Visitor{}, event);
}

/// Prints an event, or one kind of event where GoogleTest prints a variant's alternative, as Describe does.
template <class Kind>
  requires std::is_constructible_v<Event, const Kind&>
void PrintTo(const Kind& event, std::ostream* out) {
  *out << Describe(Event(event));
}

/// Records every event, in order, from any thread.
class RecordingSink final : public EventSink {
 public:
  void Key(ui::Key key) override { Add(KeyEvent{KeyName(key)}); }
  void Resize(TerminalSize size) override { Add(ResizeEvent{size.columns, size.rows}); }
  void Interrupt() override { Add(InterruptEvent{}); }
  void Quit() override { Add(QuitEvent{}); }
  void Fail(Failure failure) override {
    Add(FailEvent{std::move(failure.cause), failure.panic ? std::move(failure.panic->description) : ""});
  }

  /// Waits until at least `count` events have arrived, or `limit` has passed; returns all of them.
  std::vector<Event> WaitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    return events_;
  }

  /// Forgets what has arrived so far.
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void Add(Event event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    arrived_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Event> events_;
};

}  // namespace ui::windows::recording
