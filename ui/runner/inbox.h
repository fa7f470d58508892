#pragma once
// The loop's queue: every event of a run, in arrival order, for the loop's thread to take one at a time.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "ui/platform/backend.h"
#include "ui/runner/loop_thread.h"
#include "ui/text/key.h"

namespace ui::detail {

/// Key presses the loop may fall behind by before the key reader waits for it: keeps a huge paste from
/// piling up in memory while leaving room for any burst a person can type.
inline constexpr std::size_t kKeyBacklog = 1024;

/// The queue of one run. `Msg` is the application's message type.
template <class Msg>
class Inbox final : public EventSink {
 public:
  struct KeyPress {
    ui::Key key;
  };
  struct Resized {
    TerminalSize size;
  };
  struct QuitRequest {};
  struct InterruptRequest {};
  /// A job-control stop: the screen is to be given back by `deadline`, and `back` told once it is.
  struct SuspendRequest {
    std::chrono::steady_clock::time_point deadline;
    std::promise<void> back;
  };
  struct ResumeRequest {};
  /// Where one stream stands in the queue, under the queue's lock: whether its last message waits there.
  struct StreamTurn {
    bool queued = false;
  };
  /// A message of a stream (see PostInTurn).
  struct Streamed {
    Msg msg;
    std::shared_ptr<StreamTurn> turn;
  };
  using Event = std::variant<Msg, KeyPress, Resized, QuitRequest, InterruptRequest, Failure, SuspendRequest,
                             ResumeRequest, Streamed>;

  /// Made on the loop's thread: the one that takes the events. Once `stop` is requested, nothing more is
  /// taken: a key reader waiting for room gives up and drops its key, and a stop waiting for the screen
  /// is told that the run will not give it back (the ending does).
  explicit Inbox(std::stop_token stop) : closeOnStop_(std::move(stop), CloseOnStop{this}) {}

  /// Queues an application message (a command's result); never waits. From any thread but the loop's it
  /// wakes the loop; on the loop's own thread (a timer's message) nobody needs waking, as that thread takes
  /// the message before it sleeps again, and the wake-up is skipped.
  void Post(Msg msg) {
    if (!loop_.IsCurrent()) {
      Push(Event(std::in_place_index<0>, std::move(msg)));
      return;
    }
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::in_place_index<0>, std::move(msg));
  }

  /// Queues a stream's message once the loop has taken the stream's message before it, so that a stream runs
  /// at most one message ahead of the loop, and a key never waits behind a backlog of them. False, with
  /// nothing queued, once the run is ending. From a stream's own task, never the loop's thread.
  bool PostInTurn(Msg msg, const std::shared_ptr<StreamTurn>& turn) {
    {
      std::unique_lock lock(mutex_);
      turnTaken_.wait(lock, [&] { return closed_ || !turn->queued; });
      if (closed_) return false;
      turn->queued = true;
      events_.emplace_back(Streamed{std::move(msg), turn});
    }
    ready_.notify_one();
    return true;
  }

  /// Waits for the next event and takes it; returns nothing when `deadline`, if there is one, has come.
  /// The caller sees to a deadline that has already passed (see Loop::Turn in ui/runner/runner.h), so that the
  /// loop's timers and paints are not held up behind a flood of keys.
  std::optional<Event> TakeUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    loop_.Check("taking from the loop's queue");
    std::unique_lock lock(mutex_);
    const auto arrived = [this] { return !events_.empty(); };
    if (!deadline) {
      ready_.wait(lock, arrived);
    } else if (!ready_.wait_until(lock, *deadline, arrived)) {
      return std::nullopt;
    }
    return TakeLocked();
  }

  /// Takes the next event if one is waiting; never waits. For a loop stepped by hand.
  std::optional<Event> TryTake() {
    loop_.Check("taking from the loop's queue");
    std::lock_guard lock(mutex_);
    return TakeLocked();
  }

  void Key(ui::Key key) override {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return closed_ || keys_ < kKeyBacklog; });
      if (closed_) return;
      ++keys_;
      events_.emplace_back(KeyPress{std::move(key)});
    }
    ready_.notify_one();
  }
  void Resize(TerminalSize size) override { Push(Resized{size}); }
  void Interrupt() override { Push(InterruptRequest{}); }
  void Quit() override { Push(QuitRequest{}); }
  void Fail(Failure failure) override { Push(std::move(failure)); }
  std::future<void> Suspend(std::chrono::steady_clock::time_point deadline) override {
    std::promise<void> back;
    std::future<void> told = back.get_future();
    {
      std::lock_guard lock(mutex_);
      // Once closed, the promise is dropped here, and the stop is told at once.
      if (!closed_) events_.emplace_back(SuspendRequest{deadline, std::move(back)});
    }
    ready_.notify_one();
    return told;
  }
  void Resume() override { Push(ResumeRequest{}); }

 private:
  std::optional<Event> TakeLocked() {
    if (events_.empty()) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    if (std::holds_alternative<KeyPress>(event) && keys_-- == kKeyBacklog) room_.notify_all();
    if (auto* streamed = std::get_if<Streamed>(&event)) {
      streamed->turn->queued = false;
      turnTaken_.notify_all();
    }
    return event;
  }

  void Push(Event event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    ready_.notify_one();
  }

  // Registered and removed on the loop's thread (the stop-callback rule in ui/platform/backend.h), which is why the
  // key reader does not wait on a stop token of its own.
  struct CloseOnStop {
    Inbox* inbox;
    void operator()() const {
      std::deque<Event> untaken;
      {
        std::lock_guard lock(inbox->mutex_);
        inbox->closed_ = true;
        untaken.swap(inbox->events_);
        inbox->keys_ = 0;
      }
      inbox->room_.notify_all();
      inbox->turnTaken_.notify_all();
      // Dropped outside the lock: a stop waiting for the screen is told by its promise's end.
    }
  };

  const LoopThread loop_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::condition_variable turnTaken_;  ///< a stream's message was taken, or the queue closed
  std::deque<Event> events_;
  std::size_t keys_ = 0;  ///< key presses among events_
  bool closed_ = false;   ///< a stop was requested: nothing more is taken or waited for
  std::stop_callback<CloseOnStop> closeOnStop_;  // last: it may run at once, on construction
};

}  // namespace ui::detail
