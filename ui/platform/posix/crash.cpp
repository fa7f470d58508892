/*
 * One process-wide record holds what a dying process needs to restore its terminal. The guard's
 * constructor fills it and then installs a signal handler and a terminate handler, which both go
 * through GiveTerminalBack. After std::terminate, the abort that follows may raise SIGABRT into
 * the signal handler as well; the record's done flag makes that second pass skip straight to
 * dying.
 */
#include "ui/platform/posix/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>

#include "ui/platform/posix/modes.h"

namespace ui::posix {
namespace {

// What the handlers need, filled in before they are installed: they may neither allocate nor lock.
struct Restoration {
  int output = -1;
  int terminal = -1;
  termios settings{};
  int outputFlags = -1;
  std::array<char, 256> handBack{};
  std::atomic<std::size_t> handBackSize{0};
  std::atomic<bool> done{false};
};
static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers need lock-free atomics");

std::atomic<bool> guardPlace{false};
Restoration restoration;
std::array<struct sigaction, CrashGuard::kSignals.size()> previousActions{};
std::array<bool, CrashGuard::kSignals.size()> installed{};
std::terminate_handler previousTerminate = nullptr;

void GiveTerminalBack() {
  // The exchange lets one caller through, even when two threads crash at once.
  if (restoration.done.exchange(true)) return;
  const std::size_t size = restoration.handBackSize.load(std::memory_order_acquire);
  // A short write goes on from where it stopped: if 10 of 30 bytes are taken, the next call offers
  // the 20 from offset 10.
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t written = ::write(restoration.output, restoration.handBack.data() + sent, size - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
    } else if (!(written < 0 && errno == EINTR)) {
      break;  // a terminal that does not read does not hold the crash
    }
  }
  ::tcsetattr(restoration.terminal, kSettingsTakeEffect, &restoration.settings);
  if (restoration.outputFlags >= 0) ::fcntl(restoration.output, F_SETFL, restoration.outputFlags);
}

extern "C" void GiveBackAndDie(int signo) {
  const int savedErrno = errno;
  GiveTerminalBack();
  errno = savedErrno;
  // SA_RESETHAND has put the default action back and SA_NODEFER left the signal unblocked, so raising it
  // again ends the process by it. A fault raised by an instruction would also come back on return.
  ::raise(signo);
}

[[noreturn]] void GiveBackThenTerminate() {
  GiveTerminalBack();
  // The earlier handler normally ends the process; abort covers having none, or one that returns.
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

CrashGuard::CrashGuard(int output, int terminal, const termios& settings, int outputFlags)
    : claim_(guardPlace, "ui::posix::CrashGuard") {
  restoration.output = output;
  restoration.terminal = terminal;
  restoration.settings = settings;
  restoration.outputFlags = outputFlags;
  // An earlier guard leaves done set and perhaps a size, so both are reset before any handler can
  // run.
  restoration.handBackSize.store(0, std::memory_order_release);
  restoration.done.store(false);

  struct sigaction giveBack {};
  giveBack.sa_handler = GiveBackAndDie;
  sigemptyset(&giveBack.sa_mask);
  giveBack.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction current {};
    installed[i] = false;
    // The first call only queries. SA_SIGINFO is checked too, because sa_handler does not hold the
    // handler when that flag is set.
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    // True only once previousActions[i] is filled, so the destructor never puts back an action
    // that was not saved.
    installed[i] = ::sigaction(kSignals[i], &giveBack, &previousActions[i]) == 0;
  }
  previousTerminate = std::set_terminate(GiveBackThenTerminate);
}

CrashGuard::~CrashGuard() {
  std::set_terminate(previousTerminate);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (installed[i]) ::sigaction(kSignals[i], &previousActions[i], nullptr);
    installed[i] = false;
  }
  restoration.done.store(true);
}

void CrashGuard::SetHandBack(std::string_view bytes) {
  // The size is zero while the bytes change, so a crash between the two stores writes no hand-back
  // bytes. Given 300 bytes, 256 are kept.
  restoration.handBackSize.store(0, std::memory_order_release);
  const std::size_t size = std::min(bytes.size(), restoration.handBack.size());
  std::copy_n(bytes.begin(), size, restoration.handBack.begin());
  restoration.handBackSize.store(size, std::memory_order_release);
}

}  // namespace ui::posix
