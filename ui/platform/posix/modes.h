#pragma once
// The two modes a run switches the terminal into, each an object that gives back what it changed when it
// is released or destroyed, and switches again when applied after a job-control stop: raw input
// (RawMode) and output that never waits (NonBlockingOutput).

#include <termios.h>

#include "ui/platform/posix/descriptor.h"

namespace ui::posix {

/// When every change of the terminal's settings takes effect: at once. TCSADRAIN (or TCSAFLUSH) would
/// first wait until the terminal has taken all output, and one that stopped reading (a frozen window, a
/// stalled link, a serial line held by flow control) never does, so a stop, the end or a crash putting the
/// keyboard's settings back would hang there, on macOS and on serial lines. Linux's pseudo-terminals
/// return at once either way, so no test there can tell; this rule does.
inline constexpr int kSettingsTakeEffect = TCSANOW;
static_assert(kSettingsTakeEffect != TCSADRAIN && kSettingsTakeEffect != TCSAFLUSH,
              "putting the terminal's settings back must never wait for a terminal that does not read");

/// The terminal's attributes switched to raw input; the saved ones come back on destruction, at once
/// (kSettingsTakeEffect).
class RawMode {
 public:
  /// Makes `fd` raw; with `signalKeys` its interrupt, quit and suspend keys still signal the foreground job
  /// (ISIG stays on), as they do for a shell's commands. Throws ui::Error ("error making raw: ...") when `fd`
  /// is no terminal or refuses the settings.
  RawMode(int fd, bool signalKeys);
  ~RawMode() { HandBack(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  /// The settings found at the start.
  const termios& Saved() const { return saved_; }
  /// Puts the saved settings back, for a stop; Apply makes the terminal raw again.
  void Release() { ::tcsetattr(fd_, kSettingsTakeEffect, &saved_); }
  bool Apply() { return ::tcsetattr(fd_, kSettingsTakeEffect, &raw_) == 0; }

 private:
  /// Puts the saved settings back at the end of the run, unless the shell has the terminal already.
  void HandBack();

  int fd_;
  termios saved_{};
  termios raw_{};
};

/// Writes to `fd` that never wait, while it lives. A terminal is opened anew, so that the non-blocking
/// flag belongs to this program's own open file and not to the one the shell shares; anything else (a
/// pipe, a file), or a terminal that cannot be opened anew, carries the flag itself and gets its own
/// flags back on Release and on destruction.
class NonBlockingOutput {
 public:
  explicit NonBlockingOutput(int fd);
  ~NonBlockingOutput() { Release(); }
  NonBlockingOutput(const NonBlockingOutput&) = delete;
  NonBlockingOutput& operator=(const NonBlockingOutput&) = delete;

  /// The descriptor to write to.
  int Get() const { return own_.Get() >= 0 ? own_.Get() : fd_; }
  /// The flags to put back on Get() after a crash, or -1 when they need no change.
  int SavedFlags() const { return applied_ ? flags_ : -1; }
  /// Gives the descriptor its own flags back, as for a stop; Apply makes it non-blocking again.
  void Release();
  void Apply();

 private:
  int fd_;
  Descriptor own_;
  int flags_ = -1;        ///< the descriptor's own flags, when it is written directly
  bool applied_ = false;  ///< O_NONBLOCK is set on the descriptor by this object
};

}  // namespace ui::posix
