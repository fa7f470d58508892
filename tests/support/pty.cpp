/*
 * Runs a program on a pseudo-terminal and lets a test play the terminal. Start builds the
 * descriptors, arguments and environment before forking, then learns through a close-on-exec
 * report pipe whether the exec worked. After that, all reading goes through ReadAvailable into
 * three growing buffers: Pump waits for output or for the child's end, Drain collects what is
 * left. Wait needs a fixed order, with the end seen first, then the drain, then the reap, because
 * reaping frees the process id that signals and /proc lookups rely on.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Time without a single byte accepted, not the length of a whole write: WriteAll restarts it after
// each partial write.
constexpr milliseconds kWriteStallLimit{10'000};
// Longest sleep between two passes of Wait, so that a quiet child still has its peak memory
// sampled regularly.
constexpr milliseconds kWaitSlice{50};

// Takes the cause from errno, so call it before anything else can change that value.
[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

Descriptor Checked(int fd, const char* what) {
  if (fd < 0) ThrowSystemError(what);
  return Descriptor(fd);
}

// Descriptors 0-2 are taken over in the child, so everything handed to it must live above them,
// even if the test runner started with one of its own standard streams closed.
Descriptor AboveStandardStreams(Descriptor fd) {
  if (fd.Get() > STDERR_FILENO) {
    // openpty has no close-on-exec option, so its descriptors get the flag here.
    if (fcntl(fd.Get(), F_SETFD, FD_CLOEXEC) != 0) ThrowSystemError("fcntl(FD_CLOEXEC)");
    return fd;
  }
  // Picks the lowest free number from 3 up, so descriptor 1 may become 3. The original closes when
  // the parameter `fd` is destroyed.
  return Checked(fcntl(fd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1), "fcntl(F_DUPFD_CLOEXEC)");
}

// Keeps the other status flags. The mode belongs to the open file, not the process, so it is set
// just on the test's own ends; the child's ends are separate open files and stay blocking.
void SetNonBlocking(const Descriptor& fd) {
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) ThrowSystemError("fcntl(O_NONBLOCK)");
}

struct Pipe {
  Descriptor read;
  Descriptor write;
};

Pipe MakePipe() {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) ThrowSystemError("pipe2");
  // Both ends get an owner before either is moved, so an exception from the first move still
  // closes the second.
  Descriptor read(ends[0]);
  Descriptor write(ends[1]);
  return {AboveStandardStreams(std::move(read)), AboveStandardStreams(std::move(write))};
}

// Removes every existing entry of that name before adding the new one. The "=" in the prefix keeps
// longer names apart: setting PATH leaves PATH_EXTRA=x alone.
void SetVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
  environment.push_back(prefix + value);
}

// An unset variable and an empty one both give an empty string; FindProgram falls back to its
// default directories for either.
std::string Variable(const std::vector<std::string>& environment, const std::string& name) {
  const std::string prefix = name + "=";
  for (const std::string& entry : environment) {
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return {};
}

// Resolved before fork so that a missing program is an exception here, not exit status 127 there.
std::string FindProgram(const std::string& name, const std::vector<std::string>& environment) {
  // A name with a slash is not checked here; if it cannot be run, execve fails in the child and
  // the report pipe brings the error back.
  if (name.find('/') != std::string::npos) return name;
  std::string search_path = Variable(environment, "PATH");
  if (search_path.empty()) search_path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= search_path.size()) {
    // With no further colon, find returns npos and min turns that into the end of the text. For
    // "/a::/b" the passes take "/a", an empty entry and "/b"; start then becomes 7, past the size
    // of 6, and the loop ends.
    const std::size_t end = std::min(search_path.find(':', start), search_path.size());
    const std::string directory = search_path.substr(start, end - start);
    // An empty entry in PATH means the current directory.
    const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    struct stat info {};
    // Directories can pass the execute check too, hence the test for a regular file.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  throw std::runtime_error("cannot find program \"" + name + "\" in PATH");
}

// The pointers refer into `texts`, which must outlive them and stay unmodified. The closing null
// is how execve finds the end of the list.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

enum class ChildStep : int { Session, ControllingTerminal, Redirect, CloseDescriptors, Exec };

const char* Describe(ChildStep step) {
  switch (step) {
    case ChildStep::Session: return "setsid";
    case ChildStep::ControllingTerminal: return "TIOCSCTTY";
    case ChildStep::Redirect: return "dup2";
    case ChildStep::CloseDescriptors: return "close_range";
    case ChildStep::Exec: return "execve";
  }
  return "?";
}

// Crosses the report pipe as raw bytes, which works because the forked child shares the parent's
// layout. It is small enough for a pipe write to be atomic, so the parent does not see half of
// one.
struct ChildFailure {
  ChildStep step;
  int error;
};

// Everything the child needs, prepared before fork: after fork only async-signal-safe calls.
struct ChildPlan {
  // The pointers borrow from locals of Start; the child reads them from its own copy of that
  // memory after fork.
  const char* path;
  char* const* argv;
  char* const* envp;
  int stdin_fd;
  int stdout_fd;
  int stderr_fd;
  int terminal_fd;
  bool controlling_terminal;
  // Write end of the report pipe. It must be close-on-exec: its closing by a successful exec is
  // what tells the parent that the program started.
  int report_fd;
};

[[noreturn]] void Fail(const ChildPlan& plan, ChildStep step) {
  // errno is saved first, before the write can replace it.
  const ChildFailure failure{step, errno};
  [[maybe_unused]] const ssize_t written = write(plan.report_fd, &failure, sizeof failure);
  // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers, both of which would be
  // copies of the test runner's.
  _exit(127);
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
  // A test runner may leave signals ignored or blocked, and both survive exec: the program under
  // test must see them as a shell would start it.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // The result is ignored because SIGKILL and SIGSTOP refuse any change. Dispositions are reset
    // before the mask is emptied, so a signal let through then cannot run a handler inherited from
    // the runner.
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t nothing;
  sigemptyset(&nothing);
  sigprocmask(SIG_SETMASK, &nothing, nullptr);

  // Must come before TIOCSCTTY, which only a session leader without a terminal may use. It also
  // makes the child's pid its process group id, which the destructor relies on to kill the group.
  if (setsid() < 0) Fail(plan, ChildStep::Session);
  if (plan.controlling_terminal && ioctl(plan.terminal_fd, TIOCSCTTY, 0) != 0) {
    Fail(plan, ChildStep::ControllingTerminal);
  }
  // All sources lie above 2, so no dup2 overwrites one that a later call needs. The copies do not
  // inherit close-on-exec and so survive the exec.
  if (dup2(plan.stdin_fd, STDIN_FILENO) < 0 || dup2(plan.stdout_fd, STDOUT_FILENO) < 0 ||
      dup2(plan.stderr_fd, STDERR_FILENO) < 0) {
    Fail(plan, ChildStep::Redirect);
  }
  // Close-on-exec rather than close, so the failure report stays writable until exec succeeds.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) Fail(plan, ChildStep::CloseDescriptors);
  execve(plan.path, plan.argv, plan.envp);
  Fail(plan, ChildStep::Exec);
}

// Exit code 3 gives exited = true, code = 3; death by SIGKILL gives exited = false, signal = 9.
ExitStatus ToExitStatus(int wait_status) {
  ExitStatus status;
  if (WIFEXITED(wait_status)) {
    status.exited = true;
    status.code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    status.signal = WTERMSIG(wait_status);
  }
  return status;
}

int ReapBlocking(pid_t pid) {
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) ThrowSystemError("waitpid");
  }
  return wait_status;
}

// Reads what `fd` has without blocking; returns false at end of data. EIO is how a terminal
// master reports that no slave is left, which is the end of its data, not a failure.
bool ReadAvailable(int fd, std::string& sink) {
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count > 0) {
      sink.append(buffer.data(), static_cast<std::size_t>(count));
    } else if (count == 0) {
      return false;
    } else if (errno == EAGAIN) {
      return true;
    } else if (errno == EIO) {
      return false;
    } else if (errno != EINTR) {
      ThrowSystemError("read");
    }
  }
}

// A negative timeout would make poll wait forever, and a huge one would not fit an int. A wait of
// 1,200,000 ms is cut to 1,000,000; callers loop on their own deadline, so the cut merely adds a
// pass.
int PollTimeout(milliseconds wait) {
  return static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, 1'000'000));
}

// Rounds up, so 0.3 ms left counts as 1 ms and zero means that the deadline has been reached.
milliseconds Remaining(Clock::time_point deadline) {
  return std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(deadline - Clock::now()));
}

std::optional<long> ReadPeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // For "VmHWM:    1234 kB", stol skips the blanks after the colon and stops at " kB", giving
    // 1234. A process without that line, or without a status file, gives nullopt.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the test runner: hold
// it blocked for the write and swallow the one that write caused.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
  }
  ~SigpipeGuard() {
    // A SIGPIPE that was already pending is not this write's and stays. Ours must be taken before
    // the old mask returns, or it would be delivered at that moment.
    if (caused_ && !was_pending_) {
      const timespec no_wait{};
      sigtimedwait(&sigpipe_, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  void NoteBrokenPipe() { caused_ = true; }

 private:
  sigset_t sigpipe_{};
  sigset_t previous_{};
  bool was_pending_ = false;
  bool caused_ = false;
};

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Descriptor::Close() {
  // The member becomes -1 before the close, so a second Close cannot hit a number that has since
  // been reused.
  if (fd_ >= 0) close(std::exchange(fd_, -1));
}

PtyProcess::PtyProcess(Options options) : input_(options.input), output_(options.output) {
  if (options.argv.empty()) throw std::invalid_argument("PtyProcess needs a program to run");
  Start(options);
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !status_) {
    // The negative id addresses the whole process group, including what the child started and left
    // in it. The pid cannot have been reused, since the child is still unreaped.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int ignored = 0;
    while (waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
}

void PtyProcess::Start(const Options& options) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) ThrowSystemError("openpty");
  master_ = AboveStandardStreams(Descriptor(master));
  slave_ = AboveStandardStreams(Descriptor(slave));
  SetNonBlocking(master_);

  // Stays closed for Input::Pty, which makes the plan below fall back to the terminal's slave
  // side; child_stdout works the same way.
  Descriptor child_stdin;
  if (input_ == Input::DevNull) {
    child_stdin = AboveStandardStreams(Checked(open("/dev/null", O_RDONLY | O_CLOEXEC), "open /dev/null"));
  } else if (input_ == Input::Pipe) {
    Pipe pipe = MakePipe();
    child_stdin = std::move(pipe.read);
    stdin_pipe_ = std::move(pipe.write);
    SetNonBlocking(stdin_pipe_);
  }
  Descriptor child_stdout;
  if (output_ == Output::Pipe) {
    Pipe pipe = MakePipe();
    child_stdout = std::move(pipe.write);
    stdout_pipe_ = std::move(pipe.read);
    SetNonBlocking(stdout_pipe_);
  }
  Pipe error_pipe = MakePipe();
  stderr_pipe_ = std::move(error_pipe.read);
  SetNonBlocking(stderr_pipe_);
  Pipe report = MakePipe();

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  SetVariable(environment, "TERM", "xterm-256color");
  for (const auto& [name, value] : options.env) SetVariable(environment, name, value);
  // Uses the finished environment, so a PATH given in options.env decides the lookup.
  const std::string path = FindProgram(options.argv.front(), environment);
  std::vector<std::string> arguments = options.argv;
  const std::vector<char*> argv = PointersTo(arguments);
  const std::vector<char*> envp = PointersTo(environment);

  const ChildPlan plan{
      .path = path.c_str(),
      .argv = argv.data(),
      .envp = envp.data(),
      .stdin_fd = child_stdin.IsOpen() ? child_stdin.Get() : slave_.Get(),
      .stdout_fd = child_stdout.IsOpen() ? child_stdout.Get() : slave_.Get(),
      .stderr_fd = error_pipe.write.Get(),
      .terminal_fd = slave_.Get(),
      .controlling_terminal = options.controllingTerminal,
      .report_fd = report.write.Get(),
  };
  const pid_t pid = fork();
  if (pid < 0) ThrowSystemError("fork");
  if (pid == 0) RunChild(plan);

  // The child has its own copies now. Keeping these write ends open here would hide end of file on
  // the output pipes, and keeping the stdin read end would hide that the reader has gone.
  child_stdin.Close();
  child_stdout.Close();
  error_pipe.write.Close();
  report.write.Close();
  ChildFailure failure{};
  ssize_t count = 0;
  do {
    // Blocks until the child execs, which closes the pipe and gives 0 bytes, or until Fail sends
    // its report.
    count = read(report.read.Get(), &failure, sizeof failure);
  } while (count < 0 && errno == EINTR);
  if (count != 0) {
    ReapBlocking(pid);
    const std::string cause = count == static_cast<ssize_t>(sizeof failure)
                                  ? std::string(Describe(failure.step)) + ": " + std::strerror(failure.error)
                                  : std::string("no report from the child");
    throw std::runtime_error("cannot start " + options.argv.front() + ": " + cause);
  }
  // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    const int error = errno;
    // The constructor is about to throw, so the destructor will not run and the child has to be
    // ended here. errno is kept aside because kill and waitpid may change it.
    kill(pid, SIGKILL);
    ReapBlocking(pid);
    errno = error;
    ThrowSystemError("pidfd_open");
  }
  pid_ = pid;
  pidfd_ = AboveStandardStreams(Descriptor(pidfd));
}

void PtyProcess::Write(std::string_view bytes) {
  if (!master_.IsOpen()) throw std::logic_error("PtyProcess::Write after CloseMaster");
  WriteAll(master_.Get(), bytes, false);
}

void PtyProcess::WriteInput(std::string_view bytes) {
  if (!stdin_pipe_.IsOpen()) throw std::logic_error("PtyProcess::WriteInput needs an open Input::Pipe");
  WriteAll(stdin_pipe_.Get(), bytes, true);
}

void PtyProcess::CloseInput() {
  if (input_ != Input::Pipe) throw std::logic_error("PtyProcess::CloseInput needs Input::Pipe");
  stdin_pipe_.Close();
}

void PtyProcess::WriteAll(int fd, std::string_view bytes, bool ignoreClosedReader) {
  SigpipeGuard sigpipe_guard;
  auto deadline = Clock::now() + kWriteStallLimit;
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      deadline = Clock::now() + kWriteStallLimit;
    } else if (count < 0 && errno == EPIPE && ignoreClosedReader) {
      sigpipe_guard.NoteBrokenPipe();
      return;
    } else if (count < 0 && errno == EAGAIN) {
      // The child may be blocked writing its own output: keep reading it while waiting for room.
      if (Clock::now() >= deadline) throw std::runtime_error("PtyProcess: the child stopped reading its input");
      Pump(milliseconds{0});
      // Waits at most 10 ms for room, then goes round again, so the child's output keeps being
      // read between attempts.
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, 10);
    } else if (count < 0 && errno != EINTR) {
      ThrowSystemError("write");
    }
  }
}

void PtyProcess::Resize(int columns, int rows) {
  if (!master_.IsOpen()) throw std::logic_error("PtyProcess::Resize after CloseMaster");
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (ioctl(master_.Get(), TIOCSWINSZ, &size) != 0) ThrowSystemError("ioctl(TIOCSWINSZ)");
}

void PtyProcess::Signal(int signal) {
  // Reaches the child alone, not its group. After the reap the number may belong to another
  // process.
  if (!status_) kill(pid_, signal);
}

bool PtyProcess::ChildEnded() const {
  if (status_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child as a zombie, so its pid stays reserved and Reap can still collect the
  // status. waitid also returns 0 when nothing has ended, in which case si_pid keeps its initial
  // 0.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

void PtyProcess::Pump(milliseconds wait) {
  std::array<pollfd, 4> watched{};
  std::size_t count = 0;
  const bool watch_terminal = master_.IsOpen() && !terminal_at_end_ && !reading_paused_;
  // Closed descriptors are -1 and are skipped. The pidfd turns readable when the child ends, so it
  // cuts the wait short; no data is read from it.
  for (const int fd : {watch_terminal ? master_.Get() : -1, stdout_pipe_.Get(), stderr_pipe_.Get(), pidfd_.Get()}) {
    if (fd >= 0) watched[count++] = pollfd{fd, POLLIN, 0};
  }
  if (poll(watched.data(), count, PollTimeout(wait)) <= 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (watched[i].revents == 0) continue;
    const int fd = watched[i].fd;
    if (fd == master_.Get()) {
      // At its end the terminal leaves the watched set; otherwise poll would report it at once on
      // every pass.
      terminal_at_end_ = !ReadAvailable(fd, terminal_output_);
    } else if (fd == stdout_pipe_.Get()) {
      if (!ReadAvailable(fd, pipe_output_)) stdout_pipe_.Close();
    } else if (fd == stderr_pipe_.Get()) {
      if (!ReadAvailable(fd, stderr_output_)) stderr_pipe_.Close();
    }
  }
}

// A non-blocking read of a terminal master first waits for the kernel to hand over what the slave
// side has already written, so reading until EAGAIN after the child ended loses nothing.
void PtyProcess::Drain() {
  // Ignores reading_paused_, so output held back by a pause is still collected here. A descendant
  // that keeps a pipe open does not hold this up, as each read stops at EAGAIN.
  if (master_.IsOpen() && !terminal_at_end_) terminal_at_end_ = !ReadAvailable(master_.Get(), terminal_output_);
  if (stdout_pipe_.IsOpen() && !ReadAvailable(stdout_pipe_.Get(), pipe_output_)) stdout_pipe_.Close();
  if (stderr_pipe_.IsOpen() && !ReadAvailable(stderr_pipe_.Get(), stderr_output_)) stderr_pipe_.Close();
}

void PtyProcess::Reap() {
  // Called once ChildEnded has held, so the blocking wait returns at once. Setting status_ stops
  // later use of the pid.
  status_ = ToExitStatus(ReapBlocking(pid_));
  pidfd_.Close();
}

bool PtyProcess::ReadUntil(const std::function<bool(std::string_view)>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // `done` sees all output since the start, not just what is new, so text from an earlier step
    // can satisfy it immediately.
    if (done(Output())) return true;
    if (ChildEnded()) {
      Drain();
      // One last check, since the drain may have brought in the text being waited for. The child
      // is left unreaped for Wait or the destructor.
      return done(Output());
    }
    const milliseconds remaining = Remaining(deadline);
    if (remaining == milliseconds{0}) return false;
    Pump(remaining);
  }
}

void PtyProcess::ReadFor(milliseconds duration) {
  ReadUntil([](std::string_view) { return false; }, duration);
}

const std::string& PtyProcess::Output() const {
  return output_ == Output::Pipe ? pipe_output_ : terminal_output_;
}

const std::string& PtyProcess::TerminalOutput() const { return terminal_output_; }

std::string PtyProcess::Stderr() {
  if (stderr_pipe_.IsOpen() && !ReadAvailable(stderr_pipe_.Get(), stderr_output_)) stderr_pipe_.Close();
  return stderr_output_;
}

std::optional<ExitStatus> PtyProcess::Wait(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    // Sampled before the check for the end, because the figure can no longer be read once the
    // child is a zombie.
    PeakResidentKiB();
    if (ChildEnded()) {
      Drain();
      Reap();
      break;
    }
    const milliseconds remaining = Remaining(deadline);
    if (remaining == milliseconds{0}) return std::nullopt;
    Pump(std::min(remaining, kWaitSlice));
  }
  return status_;
}

termios PtyProcess::TerminalAttributes() const {
  termios attributes{};
  if (tcgetattr(slave_.Get(), &attributes) != 0) ThrowSystemError("tcgetattr");
  return attributes;
}

void PtyProcess::CloseMaster() {
  if (!master_.IsOpen()) return;
  // Saves what the terminal still holds, which could not be read after the close.
  Drain();
  master_.Close();
  terminal_at_end_ = true;
}

long PtyProcess::PeakResidentKiB() const {
  // Once reaped, the pid may belong to another process.
  if (!status_) {
    if (const std::optional<long> peak = ReadPeakResidentKiB(pid_)) peak_resident_kib_ = *peak;
  }
  return peak_resident_kib_;
}

NoCoreFiles::NoCoreFiles() {
  ::getrlimit(RLIMIT_CORE, &saved_);
  // Only the soft limit drops to 0. The hard limit stays, so the destructor can raise the soft one
  // again without privileges.
  const rlimit none{0, saved_.rlim_max};
  ::setrlimit(RLIMIT_CORE, &none);
}

NoCoreFiles::~NoCoreFiles() { ::setrlimit(RLIMIT_CORE, &saved_); }

bool SameTerminalState(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace testsupport
