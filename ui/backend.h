#pragma once
// The seam between the loop and a platform's terminal. The loop owns the order of events (takeover,
// painting, hand-back); a backend owns the platform: opening the terminal, its modes, reading input and
// signals, and writing bytes. One backend per platform implements Terminal and OpenTerminal.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ui/frame.h"

namespace ui {

/// Texts of the run's error: "program was killed: " and the cause.
inline constexpr std::string_view kKilledPrefix = "program was killed: ";
inline constexpr std::string_view kInterrupted = "program was interrupted";
inline constexpr std::string_view kPanicked = "program experienced a panic";

/// Frames of a call stack, captured where a failure was caught and written out later.
struct StackTrace {
  std::vector<void*> frames;
};

/// A caught exception: its description and where it was caught.
struct Panic {
  std::string description;
  StackTrace trace;
};

/// Why the run must end killed; `cause` follows "program was killed: " in the run's error.
struct Failure {
  std::string cause;
  std::optional<Panic> panic;  ///< set when an exception escaped application code
};

/// Where the parts of the loop deliver what happens. Every method may be called from any thread.
class EventSink {
 public:
  /// One key press by name ("q", "esc", "ctrl+c"); may wait while the loop is far behind.
  virtual void Key(std::string name) = 0;
  /// The terminal's size, at start and after each change.
  virtual void Resize(TerminalSize size) = 0;
  /// An interrupt signal: ends the run killed with "program was interrupted".
  virtual void Interrupt() = 0;
  /// A terminate signal or the quit command: ends the run cleanly.
  virtual void Quit() = 0;
  /// A failure of some part of the loop: ends the run killed.
  virtual void Fail(Failure failure) = 0;

 protected:
  ~EventSink() = default;
};

/// Where painted bytes go.
class Output {
 public:
  /// Writes all of `bytes`, as one write where the platform allows; write errors are ignored.
  virtual void Write(std::string_view bytes) = 0;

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
  /// Writes `report` to standard output and `trace` to standard error, as far as the platform can.
  virtual void ReportPanic(std::string_view report, const StackTrace& trace) = 0;
};

/// Opens the terminal for a run, delivering signals to `sink` from now on and input once started.
/// Throws ui::Error with the run's error text ("error opening file: ...", "error making raw: ...").
using TerminalFactory = std::function<std::unique_ptr<Terminal>(EventSink& sink)>;

/// Opens this platform's terminal; a TerminalFactory. Signals are process-wide: one open terminal at a time.
std::unique_ptr<Terminal> OpenTerminal(EventSink& sink);

/// The current call stack, as far as the platform gives one.
StackTrace CaptureStackTrace();

}  // namespace ui
