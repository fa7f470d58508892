#include "ui/platform/posix/modes.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "ui/platform/failure.h"
#include "ui/platform/posix/error_text.h"

namespace ui::posix {

RawMode::RawMode(int fd, bool signalKeys) : fd_(fd) {
  if (::tcgetattr(fd_, &saved_) != 0) throw Error("error making raw: " + SystemText(errno));
  raw_ = saved_;
  ::cfmakeraw(&raw_);
  // The keys are the terminal's own (stty intr, quit, susp), as cfmakeraw leaves the control characters.
  if (signalKeys) raw_.c_lflag |= ISIG;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  if (!Apply()) throw Error("error making raw: " + SystemText(errno));
}

void RawMode::HandBack() {
  // Ctrl+C ends the whole job at once, and the shell takes the terminal back as soon as the job's other
  // commands are gone, perhaps before this program has finished ending: the terminal is then the shell's,
  // with the settings the shell gives it.
  const pid_t foreground = ::tcgetpgrp(fd_);
  if (foreground > 0 && foreground != ::getpgrp()) return;
  // The shell may still take it in the moment before the change; a change from the background would then
  // stop this program on its way out, by SIGTTOU, unless this thread blocks that signal.
  sigset_t stopOnChange;
  sigset_t previous;
  sigemptyset(&stopOnChange);
  sigaddset(&stopOnChange, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &stopOnChange, &previous);
  Release();
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

NonBlockingOutput::NonBlockingOutput(int fd) : fd_(fd) {
  std::array<char, 256> name{};
  if (::isatty(fd_) == 1 && ::ttyname_r(fd_, name.data(), name.size()) == 0) {
    own_ = Descriptor(::open(name.data(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (own_.Get() >= 0) return;
  }
  flags_ = ::fcntl(fd_, F_GETFL);
  Apply();
}

void NonBlockingOutput::Release() {
  if (applied_) ::fcntl(fd_, F_SETFL, flags_);
  applied_ = false;
}

void NonBlockingOutput::Apply() {
  applied_ = flags_ >= 0 && (flags_ & O_NONBLOCK) == 0 && ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) == 0;
}

}  // namespace ui::posix
