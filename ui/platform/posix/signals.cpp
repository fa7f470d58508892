#include "ui/platform/posix/signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ui::posix {
namespace {

// The write end of the signal pipe, for the handler; -1 while no run listens.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

std::atomic<bool> routePlace{false};

extern "C" void ForwardSignal(int signo) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signo);
  const int fd = signalPipe.load(std::memory_order_relaxed);
  if (fd >= 0) {
    // A full pipe already holds wake-ups for the reader, so a byte that does not fit is not needed.
    const ssize_t written = ::write(fd, &byte, 1);
    static_cast<void>(written);
  }
  errno = savedErrno;
}

}  // namespace

SignalRoute::SignalRoute(int pipeWrite) : claim_(routePlace, "ui::posix::SignalRoute") {
  signalPipe.store(pipeWrite, std::memory_order_relaxed);
  struct sigaction forward {};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  forward.sa_flags = SA_RESTART;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    const bool ignored = kSignals[i] == SIGPIPE;
    saved_[i] = ::sigaction(kSignals[i], ignored ? &ignore : &forward, &previous_[i]) == 0;
  }
}

SignalRoute::~SignalRoute() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (saved_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  signalPipe.store(-1, std::memory_order_relaxed);
}

}  // namespace ui::posix
