#pragma once
// The run's signals, routed into a pipe that the key reader watches with the keyboard: handlers only
// write the signal's number there, and everything else happens on the reader's thread.

#include <signal.h>

#include <array>
#include <cstddef>

#include "ui/platform/process_claim.h"

namespace ui::posix {

/// While it lives, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP and SIGCONT each write their number
/// as one byte to `pipeWrite` (a non-blocking pipe), and SIGPIPE is ignored. The previous dispositions
/// come back on destruction. One route at a time per process: making a second while one lives throws
/// std::logic_error.
class SignalRoute {
 public:
  explicit SignalRoute(int pipeWrite);
  ~SignalRoute();
  SignalRoute(const SignalRoute&) = delete;
  SignalRoute& operator=(const SignalRoute&) = delete;

  /// The signals it changes: every one but the last is routed, SIGPIPE is ignored.
  static constexpr std::array kSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE};

 private:
  ProcessClaim claim_;
  std::array<struct sigaction, kSignals.size()> previous_{};
  std::array<bool, kSignals.size()> saved_{};
};

}  // namespace ui::posix
