#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/pty.h"
#include "tests/support/screen.h"

namespace testsupport {

/// A program on a pseudo-terminal and a terminal emulator that follows its standard output and its size.
///
/// The emulator is fed `PtyProcess::Output()`: the terminal's output with `Output::Pty`, the pipe's
/// with `Output::Pipe`. It only learns what has arrived when `WaitFor` or `Wait` reads; output read
/// through `Process()` directly is fed on the next of those calls. Not thread-safe.
class TerminalSession {
 public:
  /// Starts `options.argv` on a terminal of `options.columns` x `options.rows`. The emulator has the
  /// same size, or `screenColumns` x `screenRows` where those are above 0 (a terminal that reports
  /// 0 x 0 is still read on a screen of some size). Throws as `PtyProcess` does.
  explicit TerminalSession(PtyProcess::Options options, int screenColumns = 0, int screenRows = 0);

  /// The program, for keys, signals, its raw output and its terminal's settings.
  PtyProcess& Process() { return process_; }
  /// The emulated screen as of the last read.
  const Screen& View() const { return screen_; }

  /// Keeps reading output into the emulator until `done` holds for it or `timeout` passes; returns
  /// whether `done` held.
  bool WaitFor(const std::function<bool(const Screen&)>& done, std::chrono::milliseconds timeout);
  /// Changes the size of the terminal and of the emulator together, as a terminal window does; the
  /// emulator stays at least 1 x 1.
  void Resize(int columns, int rows);
  /// Waits up to `timeout` for the end of the run and feeds the rest of the output to the emulator;
  /// nullopt when the program is still running.
  std::optional<ExitStatus> Wait(std::chrono::milliseconds timeout);

  /// The screen's rows, each as "|" + text + "\n", for failure messages.
  std::string Dump() const;

 private:
  void Pump(std::chrono::milliseconds duration);

  PtyProcess process_;
  Screen screen_;
  std::size_t fed_ = 0;
};

/// The settings of a terminal that no program has touched. A program under test may have taken its
/// own terminal over before a test reads it, so these come from a terminal of their own.
termios PristineTerminal();

}  // namespace testsupport
