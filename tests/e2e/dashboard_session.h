#pragma once
// The real dashboard on a pseudo-terminal, and a terminal emulator that follows its output and its size.
// Tests that include this define KALDOREX_BINARY, the path of the built program.

#include <utility>

#include "tests/support/pty.h"
#include "tests/support/session.h"

namespace testsupport {

class DashboardSession : public TerminalSession {
 public:
  /// Starts the dashboard as `options` say (their argv is replaced); the emulator as TerminalSession's.
  explicit DashboardSession(PtyProcess::Options options = {}, int screenColumns = 0, int screenRows = 0)
      : TerminalSession(WithDashboard(std::move(options)), screenColumns, screenRows) {}

 private:
  static PtyProcess::Options WithDashboard(PtyProcess::Options options) {
    options.argv = {KALDOREX_BINARY};
    return options;
  }
};

}  // namespace testsupport
