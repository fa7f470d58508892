#pragma once
// The loop's test backend: stand-ins for everything the loop talks to, which its tests drive and read
// back, kept here as one backend for every loop test (as ratatui ships its TestBackend):
//   FakeOutput       an output that takes every byte at once and records each write;
//   StallingOutput   an output that takes only the room it is given, as a terminal that stops reading;
//   ManualClock      the loop's clock, moved by the test;
//   SteppedTerminal  a whole terminal for a run stepped on the test's thread: logs every write, restore
//                    and report; it reads everything at once, or nothing at all;
//   SteppedRun       a whole run stepped by hand: a script of events (keys, sizes, signals, failures, a
//                    job-control stop) in, time moved on, the terminal's log and setup out;
//   ScriptedTerminal a whole terminal that, once input starts, plays a script of events from a thread of
//                    its own, as a key reader does, for the tests whose subject is the loop's threads;
//   Journal          an event sink that records what the loop's tasks report.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ui/platform/backend.h"
#include "ui/text/key.h"
#include "ui/text/keys.h"
#include "ui/runner/runner.h"

namespace testsupport {

// Records every write; the terminal takes all of it at once.
class FakeOutput final : public ui::Output {
 public:
  struct Written {
    std::string bytes;
  };

  std::size_t WriteSome(std::string_view bytes) override {
    writes_.push_back({std::string(bytes)});
    return bytes.size();
  }
  bool AwaitRoom(Clock::time_point) override { return true; }
  const std::vector<Written>& Writes() const { return writes_; }

 private:
  std::vector<Written> writes_;
};

// A terminal that takes only as many bytes as it has been given room for, as one that stops reading.
class StallingOutput final : public ui::Output {
 public:
  explicit StallingOutput(std::size_t room) : room_(room) {}

  std::size_t WriteSome(std::string_view bytes) override {
    const std::size_t taken = std::min(room_, bytes.size());
    received_.append(bytes.substr(0, taken));
    room_ -= taken;
    return taken;
  }
  bool AwaitRoom(Clock::time_point deadline) override {
    // Nobody reads while the painter would wait here, so the room is already what it is at the deadline.
    waitedUntil_.push_back(deadline);
    return room_ > 0;
  }

  /// Lets the terminal take `room` more bytes, or everything from now on.
  void Read(std::size_t room = SIZE_MAX) { room_ = room == SIZE_MAX ? room : room_ + room; }
  const std::string& Received() const { return received_; }
  /// The deadlines the painter waited for room until, in order.
  const std::vector<Clock::time_point>& WaitedUntil() const { return waitedUntil_; }

 private:
  std::size_t room_;
  std::string received_;
  std::vector<Clock::time_point> waitedUntil_;
};

// One event a terminal's input delivers, or a pause in the script of them.
struct Event {
  enum class Kind { Key, Resize, Interrupt, Quit, Fail, StopAndContinue, AwaitPaint, AwaitTasks } kind;
  std::string text;
  ui::TerminalSize size{};
  ui::Key key{};
};
inline Event Press(ui::Key key) { return {Event::Kind::Key, "", {}, std::move(key)}; }
// The one key that `typed` types on a terminal: Press("q"), Press("\x1b") for Esc.
inline Event Press(std::string_view typed) {
  std::vector<ui::Key> keys = ui::DecodeKeys(typed);
  if (keys.size() != 1) throw std::invalid_argument("not one key: " + std::string(typed));
  return Press(std::move(keys.front()));
}
inline Event SizeOf(std::int64_t columns, std::int64_t rows) { return {Event::Kind::Resize, "", {columns, rows}}; }
inline const Event kInterrupt{Event::Kind::Interrupt, ""};
inline const Event kTerminate{Event::Kind::Quit, ""};
inline Event Failing(std::string cause) { return {Event::Kind::Fail, std::move(cause)}; }
// A job-control stop and continue, once the loop has painted its first screen. The stop is noted as "given
// back" once the loop says it has given the screen back (with the hand-back written before), or as "not
// given back"; the continue as "repainted" once the loop has repainted, or as "not repainted" after
// kRepaintPatience without it.
inline const Event kStopAndContinue{Event::Kind::StopAndContinue, ""};
inline constexpr auto kRepaintPatience = std::chrono::seconds(2);
// A wait until a paint has been written since the event before it was delivered (or kRepaintPatience
// without one), and then until the paint slot after it is free again.
inline const Event kAwaitPaint{Event::Kind::AwaitPaint, ""};
// A wait until every command started on a task of its own has finished (each must end by itself), so that
// their messages are in the loop's queue.
inline const Event kAwaitTasks{Event::Kind::AwaitTasks, ""};

inline bool IsPaint(const std::string& bytes) { return bytes.starts_with("\x1b[H"); }

// What happened on the terminal, in order: "write" (or "offer", to a terminal that takes nothing),
// "restore" or "report" with their bytes, and the notes of the script's own steps; when, and on which
// thread.
struct Happening {
  std::string what;
  std::string bytes;
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
  std::thread::id by = std::this_thread::get_id();
};

// A paint written at index `from` of `log` or later.
inline bool PaintedSince(const std::vector<Happening>& log, std::size_t from) {
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].what == "write" && IsPaint(log[i].bytes)) return true;
  }
  return false;
}

// The hand-back sequence written at index `from` of `log` or later.
inline bool HandedBackSince(const std::vector<Happening>& log, std::size_t from) {
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].bytes.starts_with(ui::HandBackSequence(false))) return true;
  }
  return false;
}

// Hands `event` to `sink` as a terminal's input does; the script's pauses are not input and deliver nothing.
inline void DeliverInput(ui::EventSink& sink, const Event& event) {
  switch (event.kind) {
    case Event::Kind::Key:
      return sink.Key(event.key);
    case Event::Kind::Resize:
      return sink.Resize(event.size);
    case Event::Kind::Interrupt:
      return sink.Interrupt();
    case Event::Kind::Quit:
      return sink.Quit();
    case Event::Kind::Fail:
      return sink.Fail(ui::Failure{event.text, std::nullopt});
    default:
      return;
  }
}

// What a terminal takes of each write: all of it, or nothing (as one that stopped reading).
enum class Reads { Everything, Nothing };

// The loop's clock in a test's hands: it moves only when told to, or by a pause. Wall-clock time moves
// with it, from kWallStart.
class ManualClock final : public ui::LoopClock {
 public:
  static constexpr time_point kStart{std::chrono::hours(1)};
  static constexpr std::chrono::system_clock::time_point kWallStart{std::chrono::hours(24 * 20'000)};

  time_point Now() const override { return now_; }
  std::chrono::system_clock::time_point WallTime(time_point at) const override {
    return kWallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(at - kStart);
  }
  // The run pausing moves the clock on (a const member, as the loop only reads its clock otherwise).
  void Pause(std::chrono::nanoseconds pause) const override { now_ += pause; }

  void Advance(std::chrono::nanoseconds by) { now_ += by; }
  /// Moves the clock on to `at`, never back.
  void MoveTo(time_point at) { now_ = std::max(now_, at); }

 private:
  mutable time_point now_ = kStart;
};

// A terminal for a loop stepped by hand, on the test's thread: it logs every write, the restore and a
// panic report, at the manual clock's time. One that reads everything takes every byte at once; one that
// reads nothing logs each write as an "offer", takes none of it, and a wait for room lasts until its
// deadline on the manual clock. Input comes from the test, through the sink the terminal was opened with.
class SteppedTerminal final : public ui::Terminal {
 public:
  /// `watch`, when set, sees every write as it is made.
  SteppedTerminal(ManualClock& clock, std::vector<Happening>& log, Reads reads,
                  const std::function<void(std::string_view)>& watch)
      : clock_(clock), log_(log), reads_(reads), watch_(watch) {}

  std::size_t WriteSome(std::string_view bytes) override {
    if (watch_) watch_(bytes);
    if (reads_ == Reads::Nothing) {
      Note("offer", bytes);
      return 0;
    }
    Note("write", bytes);
    return bytes.size();
  }
  bool AwaitRoom(Clock::time_point deadline) override {
    if (reads_ == Reads::Everything) return true;
    clock_.MoveTo(deadline);
    return false;
  }
  void StartInput(std::stop_token) override {}
  void StopInput() override {}
  void Restore() override { Note("restore", ""); }
  void ReportPanic(std::string_view report, const ui::StackTrace& trace) override {
    Note("report", report);
    EXPECT_FALSE(trace.frames.empty());
  }

 private:
  void Note(std::string what, std::string_view bytes) {
    log_.push_back({std::move(what), std::string(bytes), clock_.Now()});
  }

  ManualClock& clock_;
  std::vector<Happening>& log_;
  Reads reads_;
  const std::function<void(std::string_view)>& watch_;
};

// A run of the loop stepped by hand on a SteppedTerminal and a ManualClock, all on the test's thread: events
// in, time moved on, bytes out. Nothing sleeps and nothing waits for another thread, but for a command
// on a task of its own (kAwaitTasks).
template <class Model, class Msg>
class SteppedRun {
 public:
  using time_point = ManualClock::time_point;

  SteppedRun(Model initial, ui::Application<Model, Msg> app, ManualClock& clock, Reads reads = Reads::Everything,
             ui::Options options = {})
      : clock_(clock), loop_(std::move(initial), std::move(app), clock) {
    result_ = loop_.Start(options, [this, reads](ui::EventSink& sink, const ui::TerminalSetup& setup) {
      input_ = &sink;
      setup_ = setup;
      return std::make_unique<SteppedTerminal>(clock_, log_, reads, watch_);
    });
  }

  /// Lets `watch` see every write to the terminal as it is made.
  void Watch(std::function<void(std::string_view)> watch) { watch_ = std::move(watch); }
  /// Where the terminal's input goes, as a backend delivers it.
  ui::EventSink& Input() { return *input_; }
  /// How the run asked for its terminal to be set up, once it opened it.
  const std::optional<ui::TerminalSetup>& Setup() const { return setup_; }
  const std::vector<Happening>& Log() const { return log_; }
  std::vector<Happening>& Log() { return log_; }
  /// The run's result, once it has ended.
  const std::optional<ui::RunResult<Model>>& Result() const { return result_; }
  std::optional<ui::RunResult<Model>>& Result() { return result_; }

  /// Turns the loop until nothing is due now and no event waits, or the run ends.
  void Settle() {
    while (!result_) {
      const auto due = loop_.NextDeadline();
      const bool dueNow = due && *due <= clock_.Now();
      bool took = false;
      result_ = loop_.Turn([&](auto) {
        auto event = loop_.Queue().TryTake();
        took = event.has_value();
        return event;
      });
      if (!dueNow && !took) return;
    }
  }

  /// Moves the clock on to `until`, turning the loop at every deadline on the way, at its time; stops
  /// early when the run ends or `done` holds.
  template <class Done>
  void RunUntil(time_point until, Done done) {
    Settle();
    while (!result_ && !done()) {
      const auto due = loop_.NextDeadline();
      if (!due || *due > until) break;
      clock_.MoveTo(*due);
      Settle();
    }
    if (!result_ && !done()) {
      clock_.MoveTo(until);
      Settle();
    }
  }
  void RunUntil(time_point until) {
    RunUntil(until, [] { return false; });
  }

  /// Turns the loop from deadline to deadline until the run ends; false if it waits for an event that is
  /// not coming (no deadline left).
  bool RunToEnd() {
    Settle();
    while (!result_) {
      const auto due = loop_.NextDeadline();
      if (!due) return false;
      clock_.MoveTo(*due);
      Settle();
    }
    return true;
  }

  /// Waits until every command started on a task of its own has finished, then handles their messages.
  void AwaitTasks() {
    loop_.AwaitTasks();
    Settle();
  }

  /// Delivers `script` as a key reader would, all at once up to each pause (and up to as many keys as the
  /// loop's queue holds), the loop turning whenever the script pauses.
  void Play(const std::vector<Event>& script) {
    std::size_t keys = 0;  // delivered since the loop last settled
    std::size_t deliveredFrom = 0;
    for (const Event& event : script) {
      if (result_) return;
      switch (event.kind) {
        case Event::Kind::AwaitPaint:
          Settle();
          RunUntil(clock_.Now() + kRepaintPatience, [&] { return PaintedSince(log_, deliveredFrom); });
          // Several paint intervals: the next event then finds the slot free.
          RunUntil(clock_.Now() + std::chrono::milliseconds(50));
          keys = 0;
          continue;
        case Event::Kind::StopAndContinue:
          Settle();
          StopAndContinue();
          keys = 0;
          continue;
        case Event::Kind::AwaitTasks:
          Settle();
          AwaitTasks();
          keys = 0;
          continue;
        case Event::Kind::Key:
          if (keys == ui::detail::kKeyBacklog) {
            Settle();
            keys = 0;
          }
          ++keys;
          break;
        default:
          break;
      }
      deliveredFrom = log_.size();
      DeliverInput(*input_, event);
    }
    Settle();
  }

 private:
  void StopAndContinue() {
    RunUntil(clock_.Now() + kRepaintPatience, [&] { return PaintedSince(log_, 0); });
    const std::size_t stopped = log_.size();
    std::future<void> back = input_->Suspend(clock_.Now() + ui::kHandBackPatience);
    Settle();
    Note(back.wait_for(std::chrono::seconds(0)) == std::future_status::ready && HandedBackSince(log_, stopped)
             ? "given back"
             : "not given back");
    const std::size_t continued = log_.size();
    input_->Resume();
    RunUntil(clock_.Now() + kRepaintPatience, [&] { return PaintedSince(log_, continued); });
    Note(PaintedSince(log_, continued) ? "repainted" : "not repainted");
  }

  void Note(std::string what) { log_.push_back({std::move(what), "", clock_.Now()}); }

  ManualClock& clock_;
  std::vector<Happening> log_;
  std::function<void(std::string_view)> watch_;
  ui::EventSink* input_ = nullptr;
  std::optional<ui::TerminalSetup> setup_;
  ui::detail::Loop<Model, Msg> loop_;
  std::optional<ui::RunResult<Model>> result_;
};

// A terminal that plays `script` once input starts, from a thread of its own, as a key reader does, and
// notes in `log` (under `mutex`) every write, the restore and a panic report; it takes every byte at once.
// For the tests whose subject is the loop's threads: its queue's room for keys, and a stop that waits
// for the loop's thread. Pauses other than a stop and continue mean nothing to it.
class ScriptedTerminal final : public ui::Terminal {
 public:
  ScriptedTerminal(ui::EventSink& sink, std::vector<Event> script, std::vector<Happening>& log, std::mutex& mutex)
      : sink_(sink), script_(std::move(script)), log_(log), mutex_(mutex) {}
  ~ScriptedTerminal() override { StopInput(); }

  std::size_t WriteSome(std::string_view bytes) override {
    Note("write", bytes);
    return bytes.size();
  }
  bool AwaitRoom(Clock::time_point) override { return true; }
  void StartInput(std::stop_token) override {
    reader_ = std::thread([this] {
      for (const Event& event : script_) Deliver(event);
    });
  }
  void StopInput() override {
    if (reader_.joinable()) reader_.join();
  }
  void Restore() override { Note("restore", ""); }
  void ReportPanic(std::string_view report, const ui::StackTrace& trace) override {
    Note("report", report);
    EXPECT_FALSE(trace.frames.empty());
  }

 private:
  void Note(std::string what, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    log_.push_back({std::move(what), std::string(bytes)});
  }
  std::size_t Noted() {
    std::lock_guard lock(mutex_);
    return log_.size();
  }
  void Deliver(const Event& event) {
    if (event.kind == Event::Kind::StopAndContinue) return StopAndContinue();
    DeliverInput(sink_, event);
  }

  void StopAndContinue() {
    Painted(0);
    // Long enough for the loop to go back to sleep after its paint.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::size_t stopped = Noted();
    const auto deadline = std::chrono::steady_clock::now() + kRepaintPatience;
    const bool back = sink_.Suspend(deadline).wait_until(deadline) == std::future_status::ready;
    bool handedBack = false;
    {
      std::lock_guard lock(mutex_);
      handedBack = HandedBackSince(log_, stopped);
    }
    Note(back && handedBack ? "given back" : "not given back", "");
    const std::size_t continued = Noted();
    sink_.Resume();
    Note(Painted(continued) ? "repainted" : "not repainted", "");
  }

  // Waits until a paint has been written at index `from` of the log or later; false after kRepaintPatience.
  bool Painted(std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + kRepaintPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        if (PaintedSince(log_, from)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  ui::EventSink& sink_;
  std::vector<Event> script_;
  std::vector<Happening>& log_;
  std::mutex& mutex_;
  std::thread reader_;
};

// Collects what the loop's tasks report: job results and failures, in the order they come.
class Journal final : public ui::EventSink {
 public:
  void Record(std::string entry) {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    changed_.notify_all();
  }
  /// The entries once there are `count` of them, or all there are after `patience`.
  std::vector<std::string> WaitFor(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, patience, [&] { return entries_.size() >= count; });
    return entries_;
  }
  std::vector<std::string> Entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<ui::Failure> Failures() {
    std::lock_guard lock(mutex_);
    return failures_;
  }

  void Key(ui::Key key) override { Record("key " + ui::KeyName(key)); }
  void Resize(ui::TerminalSize) override { Record("resize"); }
  void Interrupt() override { Record("interrupt"); }
  void Quit() override { Record("quit"); }
  void Fail(ui::Failure failure) override {
    {
      std::lock_guard lock(mutex_);
      failures_.push_back(failure);
    }
    Record("fail " + failure.cause);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
  std::vector<ui::Failure> failures_;
};

}  // namespace testsupport
