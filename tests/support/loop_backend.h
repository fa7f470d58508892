#pragma once
// The loop's test backend: stand-ins for everything the loop talks to, which its tests drive and read
// back, kept here as one backend for every loop test (as ratatui ships its TestBackend):
//   FakeOutput       an output that takes every byte at once and records each write;
//   StallingOutput   an output that takes only the room it is given, as a terminal that stops reading;
//   ScriptedTerminal a whole terminal that, once input starts, delivers a script of events (keys, sizes,
//                    signals, failures, a job-control stop) and logs every write, restore and report; it
//                    reads everything at once, or nothing at all;
//   Journal          an event sink that records what the loop's tasks report.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ui/backend.h"
#include "ui/key.h"
#include "ui/keys.h"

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

// One event the terminal delivers once input starts.
struct Event {
  enum class Kind { Key, Resize, Interrupt, Quit, Fail, StopAndContinue, AwaitPaint } kind;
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
// A job-control stop and continue, once the loop sleeps after its first paint; the script goes on once the
// loop has repainted (noted as "repainted") or after kRepaintPatience without it ("not repainted").
inline const Event kStopAndContinue{Event::Kind::StopAndContinue, ""};
inline constexpr auto kRepaintPatience = std::chrono::seconds(2);
// A wait until a paint has been written since the event before it was delivered (or kRepaintPatience
// without one), and then until the paint slot after it is free again.
inline const Event kAwaitPaint{Event::Kind::AwaitPaint, ""};

inline bool IsPaint(const std::string& bytes) { return bytes.starts_with("\x1b[H"); }

// What happened on the terminal, in order: "write", "restore" or "report" with their bytes, and the notes
// of the script's own steps.
struct Happening {
  std::string what;
  std::string bytes;
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

// What a scripted terminal takes of each write: all of it, or nothing (as one that stopped reading).
enum class Reads { Everything, Nothing };

// A terminal that plays `script` once input starts, from a thread of its own, and notes in `log` (under
// `mutex`) every write, the restore and a panic report. One that reads everything takes every byte at
// once; one that reads nothing notes each write as an "offer" and takes none of it.
class ScriptedTerminal final : public ui::Terminal {
 public:
  ScriptedTerminal(ui::EventSink& sink, std::vector<Event> script, std::vector<Happening>& log, std::mutex& mutex,
                   Reads reads = Reads::Everything)
      : sink_(sink), script_(std::move(script)), log_(log), mutex_(mutex), reads_(reads) {}
  ~ScriptedTerminal() override { StopInput(); }

  std::size_t WriteSome(std::string_view bytes) override {
    if (reads_ == Reads::Nothing) {
      Note("offer", bytes);
      return 0;
    }
    Note("write", bytes);
    return bytes.size();
  }
  bool AwaitRoom(Clock::time_point deadline) override {
    if (reads_ == Reads::Everything) return true;
    std::this_thread::sleep_until(deadline);
    return false;
  }
  void StartInput(std::stop_token) override {
    reader_ = std::thread([this] {
      std::size_t deliveredFrom = 0;
      for (const Event& event : script_) {
        if (event.kind == Event::Kind::AwaitPaint) {
          AwaitPaint(deliveredFrom);
          continue;
        }
        {
          std::lock_guard lock(mutex_);
          deliveredFrom = log_.size();
        }
        Deliver(event);
      }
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
    log_.push_back({std::move(what), std::string(bytes), std::chrono::steady_clock::now()});
  }
  void Deliver(const Event& event) {
    switch (event.kind) {
      case Event::Kind::Key:
        return sink_.Key(event.key);
      case Event::Kind::Resize:
        return sink_.Resize(event.size);
      case Event::Kind::Interrupt:
        return sink_.Interrupt();
      case Event::Kind::Quit:
        return sink_.Quit();
      case Event::Kind::Fail:
        return sink_.Fail(ui::Failure{event.text, std::nullopt});
      case Event::Kind::StopAndContinue:
        return StopAndContinue();
      case Event::Kind::AwaitPaint:
        return;
    }
  }

  void AwaitPaint(std::size_t from) {
    PaintedSince(from, kRepaintPatience);
    // Several paint intervals: the next event then finds the slot free, and a text it brings is painted
    // as it is handed over.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  void StopAndContinue() {
    PaintedSince(0, kRepaintPatience);
    // Long enough for the loop to go back to sleep after its paint.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink_.Suspend();
    std::size_t continued = 0;
    {
      std::lock_guard lock(mutex_);
      continued = log_.size();
    }
    sink_.Resume();
    Note(PaintedSince(continued, kRepaintPatience) ? "repainted" : "not repainted", "");
  }

  // Waits until a paint has been written at index `from` of the log or later; false after `patience`.
  bool PaintedSince(std::size_t from, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        for (std::size_t i = from; i < log_.size(); ++i) {
          if (log_[i].what == "write" && IsPaint(log_[i].bytes)) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  ui::EventSink& sink_;
  std::vector<Event> script_;
  std::vector<Happening>& log_;
  std::mutex& mutex_;
  Reads reads_;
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
