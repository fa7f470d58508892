#pragma once
// The seam between the loop and a platform. The loop owns the order of events (takeover, painting,
// hand-back); a backend owns the platform. Every duty of a platform is named in this header, and a backend
// (one folder per platform, ui/posix or ui/windows, and only this platform's is built) provides exactly these:
//   OpenTerminal         the terminal for a run, a Terminal: opening it, its modes, reading input and
//                        signals, writing bytes, the hand-back of a crash, the report of a panic
//   WriteStandardOutput  the line for the user after a run (the entry's error line)
//   CaptureStackTrace    the call stack where a failure was caught
// Nothing else of a backend is seen by the loop, and a backend sees only this seam and the text pieces
// below it, never the runner (the build holds both: see ui/CMakeLists.txt).
//
// The stop-callback rule, for every part of the loop: a std::stop_callback is registered and removed on
// the thread that requests the stop (the loop's), never on a thread its callback wakes. Removing one on
// another thread while the callback runs waits on a semaphore, and with MinGW's libstdc++ 12 that wait can
// miss its wake-up and hang for ever.

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "ui/platform/failure.h"
#include "ui/text/key.h"
#include "ui/text/terminal_size.h"

namespace ui {

/// Where the parts of the loop deliver what happens. Every method may be called from any thread.
class EventSink {
 public:
  /// One key press; may wait while the loop is far behind.
  virtual void Key(ui::Key key) = 0;
  /// The terminal's size, at start and after each change.
  virtual void Resize(TerminalSize size) = 0;
  /// An interrupt signal: ends the run killed with "program was interrupted".
  virtual void Interrupt() = 0;
  /// A terminate signal or the quit command: ends the run cleanly.
  virtual void Quit() = 0;
  /// A failure of some part of the loop: ends the run killed.
  virtual void Fail(Failure failure) = 0;
  /// The process is about to stop for job control: the loop's thread is to give the screen back, waiting for
  /// the terminal until `deadline` at most. The future is ready once the screen is back, or once the run
  /// can no longer give it back (it is ending); wait for it until `deadline` before stopping. A sink that
  /// has no screen to give back says so at once.
  virtual std::future<void> Suspend(std::chrono::steady_clock::time_point /*deadline*/) {
    std::promise<void> back;
    back.set_value();
    return back.get_future();
  }
  /// The process continued after a stop: the loop's thread is to take the screen over again and repaint
  /// all of it.
  virtual void Resume() {}

 protected:
  ~EventSink() = default;
};

/// Where painted bytes go. A terminal that stops reading must never hold the program, so writing
/// never waits: what the terminal does not take now is offered again later. The exception is the Windows
/// console, whose writes cannot give up: there WriteSome takes all it is given, however long the console
/// takes, and AwaitRoom never waits.
class Output {
 public:
  using Clock = std::chrono::steady_clock;

  /// Writes as much of `bytes` as the terminal takes now, as one write where the platform allows, and
  /// returns how many it took. A failed write counts as taken whole: write errors are ignored.
  virtual std::size_t WriteSome(std::string_view bytes) = 0;
  /// Waits until the terminal may take more bytes or `deadline` passes; false when the deadline passed.
  virtual bool AwaitRoom(Clock::time_point deadline) = 0;

 protected:
  ~Output() = default;
};

/// A platform terminal taken into raw mode. Opening it saves and switches the modes and starts listening
/// for signals; destroying it gives back everything still changed, so no way out can skip the undo.
class Terminal : public Output {
 public:
  virtual ~Terminal() = default;

  /// Starts reading input on the backend's own thread: keys, size changes and, when standard output is a
  /// terminal, one size report first. Everything goes to the sink given at opening; reading stops by
  /// itself once `stop` is requested.
  virtual void StartInput(std::stop_token stop) = 0;
  /// Stops reading input and waits for the reader; no event reaches the sink afterwards. Idempotent.
  virtual void StopInput() = 0;
  /// Gives back the terminal modes and signal handling saved at opening; failures ignored. Idempotent.
  virtual void Restore() = 0;
  /// Writes `report` to standard output and `trace` to standard error, as far as the platform can,
  /// giving up on an output that takes nothing for a while (except on Windows, as for Output).
  virtual void ReportPanic(std::string_view report, const StackTrace& trace) = 0;
  /// The bytes that give the screen back, for a crash or a deadly signal to write before it restores the
  /// modes and lets the process die. Called before the takeover; a backend without crash handling
  /// ignores it.
  virtual void PrepareCrashHandBack(std::string_view /*bytes*/) {}
};

/// How a run wants its terminal beyond raw input, as the program's options say (ui::Options).
struct TerminalSetup {
  /// The terminal's signal keys stay signals, as in a shell, instead of arriving as keys. On POSIX the
  /// terminal's interrupt, quit and suspend keys (Ctrl+C, Ctrl+\, Ctrl+Z unless stty says otherwise) signal
  /// the whole foreground job: the interrupt and the quit reach the sink as an interrupt, the suspend as a
  /// stop and a resume. On the Windows console Ctrl+C is processed by the console, as a control event for
  /// every process attached to it, and reaches the sink as an interrupt; Windows has no suspend, so Ctrl+Z
  /// stays the key "ctrl+z".
  bool signalKeys = false;
};

/// Opens the terminal for a run, set up as `setup` says, delivering signals to `sink` from now on and
/// input once started. Throws ui::Error with the run's error text ("error opening file: ...", "error making
/// raw: ...").
using TerminalFactory = std::function<std::unique_ptr<Terminal>(EventSink& sink, const TerminalSetup& setup)>;

// The platform's duties, each defined by this platform's backend.

/// Opens this platform's terminal; a TerminalFactory. Signals are process-wide: one open terminal at a time.
std::unique_ptr<Terminal> OpenTerminal(EventSink& sink, const TerminalSetup& setup = {});

/// How long an ending or a job-control stop waits for a terminal that does not read before it gives up on
/// the hand-back sequence; with what follows it, an ending stays within kEndingLimit (ui/runner/terminal_run.h).
inline constexpr std::chrono::milliseconds kHandBackPatience{350};

/// How long a report or error line after the hand-back waits for an output that does not take it.
inline constexpr std::chrono::milliseconds kReportPatience{100};

/// Writes `bytes` to standard output, giving up at `deadline` on an output that does not take them. On
/// Windows a write cannot give up: the line goes out whole, however long the console takes, or fails.
void WriteStandardOutput(std::string_view bytes, Output::Clock::time_point deadline);

/// The current call stack, as far as the platform gives one.
StackTrace CaptureStackTrace();

// Panics, which carry the stack where they were caught.

/// The panic that describes the exception being handled (call only inside a catch block).
inline Panic CurrentPanic() { return Panic{CurrentExceptionText(), CaptureStackTrace()}; }

/// Runs `work`; what escapes it ends the run as a panic through `sink`'s Fail (an EventSink). For the work
/// of the loop's own threads (tasks, key readers, control routines), where an escaping exception would
/// otherwise end the process with the terminal still taken over.
template <class Sink, class Work>
void RunReportingPanic(Sink& sink, Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    sink.Fail(Failure{std::string(kPanicked), CurrentPanic()});
  }
}

}  // namespace ui
