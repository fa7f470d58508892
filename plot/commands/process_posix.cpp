#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "plot/commands/process.h"

extern char** environ;

namespace plot {
namespace {

// A run's shell that has closed its outputs, or left them to a process it started, ends without a wake-up
// on a pipe: while runs are going, their shells are looked at this often.
constexpr std::chrono::milliseconds kExitLook{10};
// How long ending a run waits for the rest of its group to die: SIGKILL is not refused, but a process
// busy in the kernel (a stalled network file system) dies only when the kernel lets it go.
constexpr std::chrono::seconds kGroupPatience{1};
// Reads of one pipe in one wake-up at most, so that a command that writes without end holds up neither
// the others nor a stop.
constexpr int kReadsAWake = 16;

std::string SystemText(int error) { return std::strerror(error); }

/// Owns a file descriptor, closing it on destruction; -1 owns nothing.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct PipeEnds {
  Descriptor read;
  Descriptor write;
};

// A pipe whose ends a started program does not inherit. (pipe and fcntl rather than pipe2, which macOS
// lacks; one thread starts every run, so no other start sees the ends before they are marked.)
PipeEnds Pipe(bool nonBlockingRead) {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) throw std::runtime_error("cannot make a pipe: " + SystemText(errno));
  PipeEnds pipe{Descriptor(ends[0]), Descriptor(ends[1])};
  for (const int fd : ends) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) throw std::runtime_error("cannot mark a pipe: " + SystemText(errno));
  }
  if (nonBlockingRead && ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot mark a pipe: " + SystemText(errno));
  return pipe;
}

/// How a run is started: its descriptors and its signals. Undone on destruction.
class SpawnSetup {
 public:
  SpawnSetup(int output, int errors) {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions_, errors, STDERR_FILENO);
    // The program's own dispositions (SIGPIPE ignored while the loop runs) and mask are not the command's.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t every;
    sigfillset(&every);
    sigdelset(&every, SIGKILL);
    sigdelset(&every, SIGSTOP);
    ::posix_spawnattr_setsigdefault(&attributes_, &every);
    // A session of its own: a group that ending the run can signal whole, and no terminal to write to.
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  /// Starts `command` with /bin/sh; the process's id, or the system's error.
  std::pair<pid_t, int> Start(const std::string& command) const {
    std::string name = "sh", option = "-c", text = command;
    std::array<char*, 4> arguments{name.data(), option.data(), text.data(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, "/bin/sh", &actions_, &attributes_, arguments.data(), environ);
    return {pid, error};
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

struct Run {
  std::size_t key = 0;
  pid_t pid = -1;  // also its group's id; the run is reaped only as it leaves the list, so the id stays its own
  Descriptor output;
  Descriptor errors;
  Capture capture;
};

// Reaps `pid`, waiting for it.
void Reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

#if defined(__linux__)
// The processes a run's shell leaves behind become this program's children when the shell ends, rather
// than init's, so that ending a run can wait until every process of it is gone and reap each one.
void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
#else
// Elsewhere they go to init, which reaps them; a killed one may outlive its run by a moment.
void AdoptOrphans() {}
#endif

// Reaps what is left of the killed group `group` among this program's children, its adopted orphans,
// until none is left; their own children are adopted as they die, so the wait goes on until then.
void ReapGroup(pid_t group) {
  const auto deadline = std::chrono::steady_clock::now() + kGroupPatience;
  for (;;) {
    const pid_t reaped = ::waitpid(-group, nullptr, WNOHANG);
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) continue;
    if (reaped < 0 || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class PosixProcesses final : public Processes {
 public:
  PosixProcesses() {
    AdoptOrphans();
    PipeEnds wake = Pipe(true);
    if (::fcntl(wake.write.Get(), F_SETFL, ::fcntl(wake.write.Get(), F_GETFL) | O_NONBLOCK) != 0)
      throw std::runtime_error("cannot mark a pipe: " + SystemText(errno));
    wakeRead_ = std::move(wake.read);
    wakeWrite_ = std::move(wake.write);
  }
  ~PosixProcesses() override { EndAll(); }
  PosixProcesses(const PosixProcesses&) = delete;
  PosixProcesses& operator=(const PosixProcesses&) = delete;

  void Start(std::size_t key, const std::string& command) override {
    PipeEnds output = Pipe(true);
    PipeEnds errors = Pipe(true);
    const auto [pid, error] = SpawnSetup(output.write.Get(), errors.write.Get()).Start(command);
    if (error != 0) {
      unstarted_.push_back({key, {}, RunEnd::Unstarted(SystemText(error))});
      return;
    }
    runs_.push_back({key, pid, std::move(output.read), std::move(errors.read), {}});
  }

  void End(std::size_t key) override {
    const auto run = std::find_if(runs_.begin(), runs_.end(), [key](const Run& r) { return r.key == key; });
    if (run != runs_.end()) ::kill(-run->pid, SIGKILL);
  }

  std::vector<EndedRun> Wait(std::optional<Clock::time_point> until, std::stop_token stop) override {
    std::vector<EndedRun> ended = std::exchange(unstarted_, {});
    // The callback only writes a byte, so removing it here never waits long (see input_posix.cpp).
    const std::stop_callback ring(stop, [this] { Ring(); });
    std::vector<pollfd> waits;
    for (;;) {
      TakeEnded(ended);
      const auto now = Clock::now();
      if (!ended.empty() || stop.stop_requested() || (until && now >= *until)) return ended;

      waits.clear();
      waits.push_back({.fd = wakeRead_.Get(), .events = POLLIN, .revents = 0});
      for (const Run& run : runs_) {
        for (const Descriptor* pipe : {&run.output, &run.errors})
          if (pipe->IsOpen()) waits.push_back({.fd = pipe->Get(), .events = POLLIN, .revents = 0});
      }
      std::chrono::milliseconds patience = std::chrono::milliseconds::max();
      if (until) patience = std::chrono::ceil<std::chrono::milliseconds>(*until - now);
      if (!runs_.empty()) patience = std::min(patience, kExitLook);
      const int timeout = patience == std::chrono::milliseconds::max() ? -1 : static_cast<int>(patience.count());
      if (::poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR)
        throw std::runtime_error("cannot wait for the commands: " + SystemText(errno));
      if (waits[0].revents != 0) Drain();
      for (Run& run : runs_) {
        ReadFrom(run.output, run, true);
        ReadFrom(run.errors, run, false);
      }
    }
  }

  void EndAll() override {
    for (const Run& run : runs_) ::kill(-run.pid, SIGKILL);
    for (const Run& run : runs_) {
      Reap(run.pid);
      ReapGroup(run.pid);
    }
    runs_.clear();
    unstarted_.clear();
  }

 private:
  // Takes every child that has ended, each looked at once. A run's shell ends its run; it is left unreaped
  // until then, so that its group's id stays its own. Any other is an orphan adopted from a run that
  // nothing else waits for (a daemon that a command started, gone from the run's group): it is reaped.
  void TakeEnded(std::vector<EndedRun>& ended) {
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
      const auto run = std::find_if(runs_.begin(), runs_.end(), [&info](const Run& r) { return r.pid == info.si_pid; });
      if (run == runs_.end()) {
        Reap(info.si_pid);
        continue;
      }
      const RunEnd end = info.si_code == CLD_EXITED ? RunEnd::Status(info.si_status) : RunEnd::Signal(info.si_status);
      ended.push_back(Finish(std::move(*run), end));
      runs_.erase(run);
    }
  }

  // Ends what the run's shell left going in its group, reaps the shell, and takes what is left in the pipes.
  EndedRun Finish(Run run, RunEnd end) {
    ::kill(-run.pid, SIGKILL);
    Reap(run.pid);
    ReapGroup(run.pid);
    // A process that left the group may hold a pipe open: only what is there now is read.
    while (run.output.IsOpen() && ReadFrom(run.output, run, true)) {
    }
    while (run.errors.IsOpen() && ReadFrom(run.errors, run, false)) {
    }
    return {run.key, std::move(run.capture), std::move(end)};
  }

  // Reads what `pipe` holds into the run's capture, closing it at its end or on an error; true when more
  // may be there (it stopped after kReadsAWake reads).
  bool ReadFrom(Descriptor& pipe, Run& run, bool output) {
    for (int reads = 0; pipe.IsOpen() && reads < kReadsAWake; ++reads) {
      const ssize_t got = ::read(pipe.Get(), buffer_.data(), buffer_.size());
      if (got > 0) {
        const std::string_view bytes(buffer_.data(), static_cast<std::size_t>(got));
        if (output) {
          run.capture.Output(bytes);
        } else {
          run.capture.Errors(bytes);
        }
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      pipe.Close();
    }
    return pipe.IsOpen();
  }

  void Ring() const {
    const char byte = 1;
    while (::write(wakeWrite_.Get(), &byte, 1) < 0 && errno == EINTR) {
    }
  }

  void Drain() {
    while (::read(wakeRead_.Get(), buffer_.data(), buffer_.size()) > 0 || errno == EINTR) {
    }
  }

  std::vector<Run> runs_;
  std::vector<EndedRun> unstarted_;
  Descriptor wakeRead_;
  Descriptor wakeWrite_;
  std::array<char, 64 * 1024> buffer_{};
};

// Where the handler writes the number of a signal that came; the watcher reads it.
std::atomic<int> gSignalPipe{-1};

void NoteSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t wrote = ::write(gSignalPipe.load(), &byte, 1);
  errno = saved;
}

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

}  // namespace

std::unique_ptr<Processes> OpenProcesses() { return std::make_unique<PosixProcesses>(); }

struct EndOnSignals::Route {
  std::stop_source stop;
  PipeEnds pipe;
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  std::array<bool, kEndingSignals.size()> routed{};
  std::atomic<int> caught{0};
  std::thread watcher;

  void GiveBack() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      if (std::exchange(routed[i], false)) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
  }
};

EndOnSignals::EndOnSignals(std::stop_source stop) : route_(std::make_unique<Route>()) {
  Route& route = *route_;
  route.stop = std::move(stop);
  route.pipe = Pipe(false);
  if (::fcntl(route.pipe.write.Get(), F_SETFL, ::fcntl(route.pipe.write.Get(), F_GETFL) | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot mark a pipe: " + SystemText(errno));
  int expected = -1;
  if (!gSignalPipe.compare_exchange_strong(expected, route.pipe.write.Get()))
    throw std::logic_error("EndOnSignals made while another one lives: one at a time per process");
  // A byte 0 ends the watcher; any other is a signal's number.
  route.watcher = std::thread([&route] {
    for (char byte = 0;;) {
      const ssize_t got = ::read(route.pipe.read.Get(), &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == 0) return;
      route.caught.store(byte);
      route.stop.request_stop();
    }
  });
  struct sigaction note {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &route.previous[i]);
    // A signal ignored when the program started (nohup) stays ignored.
    if (route.previous[i].sa_handler == SIG_IGN) continue;
    route.routed[i] = ::sigaction(kEndingSignals[i], &note, nullptr) == 0;
  }
}

EndOnSignals::~EndOnSignals() {
  route_->GiveBack();
  const char end = 0;
  while (::write(route_->pipe.write.Get(), &end, 1) < 0 && errno == EINTR) {
  }
  route_->watcher.join();
  gSignalPipe.store(-1);
}

bool EndOnSignals::Caught() const { return route_->caught.load() != 0; }

void EndOnSignals::EndAsCaught() {
  const int signal = route_->caught.load();
  route_->GiveBack();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace plot
