#pragma once
// Giving the terminal back on the way down: a deadly signal or std::terminate first restores the
// terminal, then the process dies as it would have, by the same signal, so that a shell, a core dump and
// a debugger still see the real cause.

#include <signal.h>
#include <termios.h>

#include <array>
#include <string_view>

#include "ui/platform/process_claim.h"

namespace ui::posix {

/// While it lives, a crash gives the terminal back first: the hand-back bytes are written (once, without
/// waiting for a terminal that does not read), the saved settings restored and the output's flags put
/// back. The handlers use async-signal-safe calls only, on storage filled in before they are installed.
/// Signals that already have a handler (a sanitizer's, an embedding program's) or are ignored are left
/// as they are. One guard at a time per process: making a second while one lives throws std::logic_error.
class CrashGuard {
 public:
  /// `output` takes the hand-back bytes; `terminal` gets `settings` back; `outputFlags` are the file
  /// status flags to put back on `output`, or -1 to leave them.
  CrashGuard(int output, int terminal, const termios& settings, int outputFlags);
  /// Puts the previous signal handling and terminate handler back.
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;

  /// The bytes a crash writes first; bytes beyond the guard's fixed room (256) are not written.
  void SetHandBack(std::string_view bytes);

  /// The signals it handles: every one whose default action ends the process, but those the run's
  /// SignalRoute changes (the two never share one: see ui/platform/posix/terminal.cpp) and SIGKILL, which cannot
  /// be caught.
  static constexpr std::array kSignals{SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,  SIGILL,  SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS,  SIGTRAP};

 private:
  ProcessClaim claim_;
};

}  // namespace ui::posix
