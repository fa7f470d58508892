// The terminal on POSIX systems: termios raw mode, signals through a self-pipe, keys decoded from bytes,
// output that never waits for the terminal.
//
// Signals while a run lasts:
//   SIGINT, SIGQUIT  -> interrupt: the run ends killed with "program was interrupted". With the signal keys
//                       on (TerminalSetup), the terminal's Ctrl+C and Ctrl+\ send them to the whole
//                       foreground job, as in a shell, so the commands feeding the program get them too;
//                       otherwise those arrive as keys, and these come from kill(1) and the like.
//   SIGTERM, SIGHUP  -> terminate: the run ends cleanly, as when a console window is closed.
//   SIGWINCH         -> a new size report.
//   SIGTSTP          -> job control: the loop's thread gives the screen back, then the settings are given
//                       back and the process stops as it would have. With the signal keys on, the terminal's
//                       Ctrl+Z sends it to the whole foreground job, whose other processes stop at once, so
//                       the shell sees the job stopped once this one has given the terminal back; otherwise
//                       Ctrl+Z is a key, and this comes from kill(1) and the like.
//   SIGCONT          -> raw mode again, then the loop's thread takes the screen over again and repaints it
//                       whole, and a new size report follows (the window may have changed meanwhile); also
//                       after a SIGSTOP, which cannot be caught.
//   SIGPIPE          -> ignored: writes to a vanished terminal fail with EPIPE, and write errors are ignored.
//   SIGTTIN, SIGTTOU -> left at their default, stopping the process: they come only to a process in the
//                       background that touches the terminal, which it does first to make it raw, so the
//                       stop comes before any change and the run goes on once brought to the foreground.
// Only the first interrupt or terminate counts (the loop filters the rest). Deadly signals and crashes
// give the terminal back before the process dies (ui/platform/posix/crash.h). The previous dispositions come back
// when the run ends.
//
// The terminal going away (end of file or EIO on the input, as after a hang-up) counts as terminate,
// like SIGHUP, which usually arrives with it: whichever comes first, the run ends cleanly and promptly.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/platform/backend.h"
#include "ui/text/keys.h"
#include "ui/platform/posix/crash.h"
#include "ui/platform/posix/descriptor.h"
#include "ui/platform/posix/error_text.h"
#include "ui/platform/posix/modes.h"
#include "ui/platform/posix/signals.h"
#include "ui/platform/posix/stack_trace.h"
#include "ui/platform/posix/writes.h"

namespace ui {
namespace {

using posix::Descriptor;
using posix::NonBlockingOutput;
using posix::Pipe;
using posix::RawMode;
using posix::SignalRoute;
using posix::SystemText;

// A signal both routed to the loop and guarded against crashes would have one handler replace the other.
constexpr bool SharesNoSignal(std::span<const int> routed, std::span<const int> guarded) {
  return std::none_of(routed.begin(), routed.end(),
                      [&](int signo) { return std::find(guarded.begin(), guarded.end(), signo) != guarded.end(); });
}
static_assert(SharesNoSignal(SignalRoute::kSignals, posix::CrashGuard::kSignals),
              "the loop's signal route and the crash guard must never handle the same signal");

constexpr std::size_t kReadSize = 64 * 1024;
constexpr int kStdin = 0;
constexpr int kStdout = 1;

// The size of the terminal on `fd`; nothing, with errno set, when it cannot be read.
std::optional<TerminalSize> ReadSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal(EventSink& sink, const TerminalSetup& setup)
      : sink_(sink),
        tty_(OpenInput()),
        input_(tty_.Get() >= 0 ? tty_.Get() : kStdin),
        outputIsTerminal_(::isatty(kStdout) == 1),
        signals_(Pipe::Open()),
        route_(std::in_place, signals_.write.Get()),
        raw_(std::in_place, input_, setup.signalKeys),
        output_(std::in_place, kStdout),
        crash_(std::in_place, output_->Get(), input_, raw_->Saved(), output_->SavedFlags()),
        wake_(Pipe::Open()) {}

  ~PosixTerminal() override {
    StopInput();
    Restore();
  }

  std::size_t WriteSome(std::string_view bytes) override { return posix::WriteNow(output_->Get(), bytes); }
  bool AwaitRoom(Clock::time_point deadline) override { return posix::AwaitWritable(output_->Get(), deadline); }
  void PrepareCrashHandBack(std::string_view bytes) override { crash_->SetHandBack(bytes); }

  void StartInput(std::stop_token stop) override {
    // Registered and removed on the loop's thread (the stop-callback rule in ui/platform/backend.h).
    wakeOnStop_.emplace(stop, WakeOnStop{this});
    reader_ = std::thread([this, stop = std::move(stop)] { RunReportingPanic(sink_, [&] { Read(stop); }); });
  }

  void StopInput() override {
    if (reader_.joinable()) {
      Wake();
      // The reader waits only in select, which the wake pipe ends, or for room in the loop's queue, which
      // the run's stop ends before this is called; so the join is prompt.
      reader_.join();
    }
    wakeOnStop_.reset();
  }

  void Restore() override {
    raw_.reset();
    if (output_) output_->Release();
    crash_.reset();
    output_.reset();
    route_.reset();
  }

  void ReportPanic(std::string_view report, const StackTrace& trace) override {
    const auto deadline = Clock::now() + kReportPatience;
    posix::WriteBefore(kStdout, report, deadline);
    posix::WriteStackTrace(trace, STDERR_FILENO, deadline);
  }

 private:
  static Descriptor OpenInput() {
    if (::isatty(kStdin) == 1) return Descriptor();
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) throw Error("error opening file: open /dev/tty: " + SystemText(errno));
    return Descriptor(fd);
  }

  // A full wake pipe already wakes the reader, so the result does not matter.
  void Wake() { static_cast<void>(posix::WriteByte(wake_.write.Get())); }

  void Deliver(std::vector<Key>& keys) {
    for (Key& key : keys) sink_.Key(std::move(key));
    keys.clear();
  }

  // Waits in select until one of `readable` is ready or `deadline`, if any, has come.
  static int Select(int highest, fd_set& readable, std::optional<Clock::time_point> deadline) {
    if (!deadline) return ::select(highest + 1, &readable, nullptr, nullptr, nullptr);
    timeval timeout = posix::TimeLeftUntil(*deadline);
    return ::select(highest + 1, &readable, nullptr, nullptr, &timeout);
  }

  void Read(const std::stop_token& stop) {
    if (outputIsTerminal_) ReportSize();
    KeyReader reader;
    std::vector<Key> keys;
    // Left uninitialised, so only the pages that reads fill become resident: key presses touch one.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
    bool inputOpen = true;
    while (!stop.stop_requested()) {
      // select rather than poll: macOS's poll does not support terminal devices.
      const int highest = std::max({wake_.read.Get(), signals_.read.Get(), inputOpen ? input_ : -1});
      if (highest >= FD_SETSIZE) {
        sink_.Fail(Failure{"error reading input: descriptor " + std::to_string(highest) + " is beyond select's reach",
                           std::nullopt});
        return;
      }
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(wake_.read.Get(), &readable);
      FD_SET(signals_.read.Get(), &readable);
      if (inputOpen) FD_SET(input_, &readable);
      if (Select(highest, readable, reader.Deadline()) < 0) {
        if (errno == EINTR) continue;
        sink_.Fail(Failure{"error reading input: " + SystemText(errno), std::nullopt});
        return;
      }
      if (FD_ISSET(wake_.read.Get(), &readable)) return;
      if (FD_ISSET(signals_.read.Get(), &readable)) TakeSignals();
      if (inputOpen && FD_ISSET(input_, &readable)) {
        inputOpen = TakeInput(reader, std::span(buffer.get(), kReadSize), keys);
      } else {
        reader.Advance(Clock::now(), keys);
      }
      Deliver(keys);
    }
  }

  // Returns whether the input stays open.
  bool TakeInput(KeyReader& reader, std::span<char> buffer, std::vector<Key>& keys) {
    const ssize_t count = ::read(input_, buffer.data(), buffer.size());
    if (count > 0) {
      reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), Clock::now(), keys);
      return true;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count == 0 || errno == EIO) {
      reader.Finish(keys);
      Deliver(keys);
      sink_.Quit();
    } else {
      sink_.Fail(Failure{"error reading input: " + SystemText(errno), std::nullopt});
    }
    return false;
  }

  void TakeSignals() {
    std::array<unsigned char, 64> received{};
    const ssize_t count = ::read(signals_.read.Get(), received.data(), received.size());
    for (ssize_t i = 0; i < count; ++i) {
      switch (received[static_cast<std::size_t>(i)]) {
        case SIGINT:
        case SIGQUIT:
          sink_.Interrupt();
          break;
        case SIGTERM:
        case SIGHUP:
          sink_.Quit();
          break;
        case SIGWINCH:
          ReportSize();
          break;
        case SIGTSTP:
          StopForJobControl();
          break;
        case SIGCONT:
          TakeBackAfterStop();
          break;
        default:
          break;
      }
    }
  }

  // Without a terminal on standard output, the size changes are the input terminal's.
  int SizedTerminal() const { return outputIsTerminal_ ? kStdout : input_; }

  // A size that cannot be read ends the run with the system's text.
  void ReportSize() {
    if (auto size = ReadSize(SizedTerminal())) {
      sink_.Resize(*size);
    } else {
      sink_.Fail(Failure{SystemText(errno), std::nullopt});
    }
  }

  // Gives the terminal back and stops the process as SIGTSTP's default action would; once it continues,
  // takes the terminal over again. The SIGCONT that continued it does that once more (a second takeover
  // and repaint, harmless): the stop may also have been discarded, as it is for an orphaned process
  // group, and then no SIGCONT comes. The loop's thread gives the screen back, as it alone writes to the
  // terminal; the stop waits for it, but no longer than a terminal that does not read may hold an ending.
  void StopForJobControl() {
    const auto deadline = Clock::now() + kHandBackPatience;
    sink_.Suspend(deadline).wait_until(deadline);
    raw_->Release();
    output_->Release();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction forward {};
    if (::sigaction(SIGTSTP, &stop, &forward) == 0) {
      ::raise(SIGTSTP);
      ::sigaction(SIGTSTP, &forward, nullptr);
    }
    TakeBackAfterStop();
  }

  void TakeBackAfterStop() {
    // In the background this stops on SIGTTOU before changing anything, until brought to the foreground.
    raw_->Apply();
    output_->Apply();
    sink_.Resume();
    // A courtesy, as the window may have changed meanwhile: SIGCONT also comes with a hang-up, when the
    // terminal is gone and the size cannot be read, and that must not turn the clean end into a failure.
    if (auto size = ReadSize(SizedTerminal())) sink_.Resize(*size);
  }

  struct WakeOnStop {
    PosixTerminal* terminal;
    void operator()() const { terminal->Wake(); }
  };

  EventSink& sink_;
  Descriptor tty_;
  int input_;
  bool outputIsTerminal_;
  Pipe signals_;
  std::optional<SignalRoute> route_;
  std::optional<RawMode> raw_;
  std::optional<NonBlockingOutput> output_;
  std::optional<posix::CrashGuard> crash_;
  Pipe wake_;
  std::optional<std::stop_callback<WakeOnStop>> wakeOnStop_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<Terminal> OpenTerminal(EventSink& sink, const TerminalSetup& setup) {
  return std::make_unique<PosixTerminal>(sink, setup);
}

}  // namespace ui
