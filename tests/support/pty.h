#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

/// How a child process ended: `exited` with exit `code`, or killed by `signal`.
struct ExitStatus {
  bool exited = false;
  int code = 0;
  int signal = 0;
};

/// An open file descriptor that closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  /// Takes ownership of `fd` (-1 for none).
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  /// The descriptor number, -1 when closed.
  int Get() const { return fd_; }
  /// Whether a descriptor is held.
  bool IsOpen() const { return fd_ >= 0; }
  /// Closes the descriptor now; a no-op when already closed.
  void Close();

 private:
  int fd_ = -1;
};

/// A child program running on a pseudo-terminal that the test plays the terminal of.
///
/// The child starts in a session of its own (so its process group is its pid) with the terminal's
/// slave side as controlling terminal, every signal at its default disposition, an empty signal
/// mask and no descriptors besides 0, 1 and 2. The test keeps its own descriptor of the slave side
/// open, so the terminal and its settings outlive the child; as a consequence the child's exit is
/// seen through the process, not as end of file on the terminal.
///
/// Nothing here blocks past the timeout it is given. Not thread-safe.
///
/// Note: the member function `Output()` hides the enumeration `Output` inside this class; outside
/// it, write `PtyProcess::Output::Pipe` for an enumerator and `enum PtyProcess::Output` for the type.
class PtyProcess {
 public:
  /// What the child's standard input is.
  enum class Input { Pty, DevNull, Pipe };
  /// What the child's standard output is; standard error is always a pipe read by `Stderr()`.
  enum class Output { Pty, Pipe };

  /// How to start the child.
  struct Options {
    /// Program and arguments; a program name without '/' is looked up in the child's PATH.
    std::vector<std::string> argv = {};
    int columns = 80;
    int rows = 24;
    Input input = Input::Pty;
    enum Output output = Output::Pty;
    /// false: the child's session has no controlling terminal, so opening "/dev/tty" fails in it.
    /// Its standard streams still follow `input` and `output`.
    bool controllingTerminal = true;
    /// Variables added to or replacing the inherited environment, applied after TERM=xterm-256color.
    std::vector<std::pair<std::string, std::string>> env = {};
  };

  /// Starts the child; throws std::runtime_error when the program cannot be found or started.
  explicit PtyProcess(Options options);
  /// Kills the child's process group with SIGKILL and reaps the child if it has not been reaped.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  /// Types `bytes` on the terminal (writes to the master side), reading output meanwhile so that
  /// a child busy writing cannot deadlock the write. Throws std::runtime_error after 10 s stuck.
  void Write(std::string_view bytes);
  /// Writes to the child's standard input pipe; requires `Input::Pipe`. Ignores a closed reader.
  void WriteInput(std::string_view bytes);
  /// Closes the child's standard input pipe (end of file for the child); requires `Input::Pipe`.
  void CloseInput();
  /// Sets the terminal size in cells; the foreground process group of the terminal gets SIGWINCH.
  void Resize(int columns, int rows);
  /// Sends `signal` to the child; does nothing once the child has been reaped.
  void Signal(int signal);

  /// Stops (or starts again) reading the terminal's output, as a terminal that froze or a link that
  /// stalled: the child's writes fill the terminal's buffer and then find no room. Typing, resizing and
  /// waiting for the end go on; output is read again once reading resumes or the child has ended.
  void PauseReading(bool paused) { reading_paused_ = paused; }

  /// Reads output until `done(Output())` holds, `timeout` passes or the child has ended and its
  /// output is drained; returns whether `done` held.
  bool ReadUntil(const std::function<bool(std::string_view)>& done, std::chrono::milliseconds timeout);
  /// Reads output for `duration`, or until the child has ended and its output is drained.
  void ReadFor(std::chrono::milliseconds duration);

  /// The child's standard output read so far: the terminal's output with `Output::Pty`, the pipe's
  /// with `Output::Pipe`.
  const std::string& Output() const;
  /// Everything read from the terminal (master side) so far, whatever standard output is; with
  /// `Output::Pipe` this holds what the child wrote to "/dev/tty".
  const std::string& TerminalOutput() const;
  /// What the child wrote to standard error so far.
  std::string Stderr();

  /// Waits up to `timeout` for the child to end, reading its output meanwhile, then drains what
  /// remains and reaps it. Returns the same status on later calls; nullopt on timeout.
  std::optional<ExitStatus> Wait(std::chrono::milliseconds timeout);

  /// The terminal's current settings (tcgetattr on the slave side).
  termios TerminalAttributes() const;
  /// Closes the master side: the terminal goes away and its session gets SIGHUP. Later writes
  /// throw; output no longer arrives from the terminal.
  void CloseMaster();

  /// The child's process id.
  pid_t Pid() const { return pid_; }
  /// The child's peak resident set size in KiB (VmHWM), counted from its exec. Read live while the
  /// child runs; once it has exited (a zombie has no memory left to report) the last value read
  /// is returned, and `Wait` reads it on each pass. -1 when it was never read.
  long PeakResidentKiB() const;

 private:
  void Start(const Options& options);
  bool ChildEnded() const;
  void Pump(std::chrono::milliseconds wait);
  void Drain();
  void Reap();
  void WriteAll(int fd, std::string_view bytes, bool ignoreClosedReader);

  Input input_;
  enum Output output_;
  pid_t pid_ = -1;
  Descriptor master_;
  Descriptor slave_;
  Descriptor stdin_pipe_;
  Descriptor stdout_pipe_;
  Descriptor stderr_pipe_;
  Descriptor pidfd_;
  bool terminal_at_end_ = false;
  bool reading_paused_ = false;
  std::string terminal_output_;
  std::string pipe_output_;
  std::string stderr_output_;
  std::optional<ExitStatus> status_;
  mutable long peak_resident_kib_ = -1;
};

/// While it lives, child processes started from now on write no core file when they die by a signal
/// (the soft core-file limit of this process, which they inherit, is 0).
class NoCoreFiles {
 public:
  NoCoreFiles();
  ~NoCoreFiles();
  NoCoreFiles(const NoCoreFiles&) = delete;
  NoCoreFiles& operator=(const NoCoreFiles&) = delete;

 private:
  rlimit saved_{};
};

/// Whether two terminal settings agree in modes, control characters and speeds.
bool SameTerminalState(const termios& a, const termios& b);

}  // namespace testsupport
