/*
 * Couples a program on a pseudo-terminal to an emulated screen. Output collects in `process_`, and
 * `Pump` passes on the part the emulator has not seen; `WaitFor` and `Wait` both go through it.
 */
#include "tests/support/session.h"

#include <string_view>
#include <utility>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// How long one read lasts before the condition is looked at again.
constexpr std::chrono::milliseconds kReadSlice = 10ms;

}  // namespace

TerminalSession::TerminalSession(PtyProcess::Options options, int screenColumns, int screenRows)
    : process_(options),
      screen_(screenColumns > 0 ? screenColumns : options.columns, screenRows > 0 ? screenRows : options.rows) {}

// Reads before the first check and checks before the deadline, so even a zero timeout gives `done`
// one look.
bool TerminalSession::WaitFor(const std::function<bool(const Screen&)>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump(kReadSlice);
    if (done(screen_)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void TerminalSession::Resize(int columns, int rows) {
  process_.Resize(columns, rows);
  screen_.Resize(columns, rows);
}

std::optional<ExitStatus> TerminalSession::Wait(std::chrono::milliseconds timeout) {
  auto status = process_.Wait(timeout);
  // Runs even after a timeout, so the screen shows whatever `process_.Wait` read.
  Pump(0ms);
  return status;
}

std::string TerminalSession::Dump() const {
  std::string dump;
  for (const std::string& row : screen_.Rows()) dump += "|" + row + "\n";
  return dump;
}

void TerminalSession::Pump(std::chrono::milliseconds duration) {
  process_.ReadFor(duration);
  const std::string& output = process_.Output();
  // `Output()` holds everything since the start; with `fed_` at 100 and 130 bytes there, only the
  // last 30 are fed.
  screen_.Feed(std::string_view(output).substr(fed_));
  fed_ = output.size();
}

termios PristineTerminal() {
  // The sleeper merely keeps the terminal in use; it ends with `idle`.
  PtyProcess idle({.argv = {"sleep", "10"}});
  return idle.TerminalAttributes();
}

}  // namespace testsupport
