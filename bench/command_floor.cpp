// The cost floor of running commands on a beat: one thread that, at each tick, starts every command that is
// not still running through /bin/sh -c in a session of its own (standard input /dev/null, standard output
// and error into pipes), reads what they write and reaps them; nothing else. bench/run-plot commands runs it
// beside `kaldorex-plot -e ... -n SECONDS`, with the same commands at the same rate.
//
//     command_floor [--interval-ms 100] COMMAND...
//
// A run is reaped once both its pipes have closed, so a command is expected to end with its output (as
// `cat FILE` does). SIGTERM or SIGINT ends it at its next wake-up, after the runs going have ended and been
// reaped, so that the kernel's accounting of its children holds all of them; it then prints "N runs, B bytes".

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t gStopAsked = 0;

void AskStop(int) { gStopAsked = 1; }

struct Settings {
  std::chrono::milliseconds interval{100};
  std::vector<std::string> commands;
};

std::optional<Settings> ParseArguments(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--interval-ms") {
      if (i + 1 == argc) return std::nullopt;
      const std::string_view text = argv[++i];
      long value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
      settings.interval = std::chrono::milliseconds(value);
    } else {
      settings.commands.emplace_back(argument);
    }
  }
  if (settings.commands.empty()) return std::nullopt;
  return settings;
}

struct Run {
  pid_t pid = -1;  // -1: not running
  std::array<int, 2> pipes{-1, -1};  // the reading ends of its standard output and error; -1 once closed
};

// A pipe whose ends the commands do not inherit but through the spawn's dup2.
bool Pipe(std::array<int, 2>& ends) {
  if (::pipe(ends.data()) != 0) return false;
  for (const int fd : ends) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
  }
  return true;
}

// Starts `command` through /bin/sh with its outputs into pipes; false when the system refuses.
bool Start(const std::string& command, Run& run) {
  std::array<int, 2> output{}, errors{};
  if (!Pipe(output) || !Pipe(errors)) return false;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // A session of its own, as kaldorex-plot starts each run: where the scheduler groups processes by session
  // (Linux's autogroup), runs left in the floor's session would share one share of the CPU between them and
  // fall behind the beat on a busy machine.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string name = "sh", option = "-c", text = command;
  std::array<char*, 4> arguments{name.data(), option.data(), text.data(), nullptr};
  const int error = ::posix_spawn(&run.pid, "/bin/sh", &actions, &attributes, arguments.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  ::close(errors[1]);
  if (error != 0) {
    ::close(output[0]);
    ::close(errors[0]);
    run.pid = -1;
    errno = error;
    return false;
  }
  run.pipes = {output[0], errors[0]};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> settings = ParseArguments(argc, argv);
  if (!settings) {
    std::fprintf(stderr, "usage: command_floor [--interval-ms N, above 0] COMMAND...\n");
    return 2;
  }
  // No SA_RESTART: the signal ends the wait it comes in.
  struct sigaction stop {};
  stop.sa_handler = AskStop;
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &stop, nullptr);

  std::vector<Run> runs(settings->commands.size());
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t started = 0;
  std::uint64_t bytes = 0;
  std::vector<pollfd> waits;
  const auto running = [&runs] { return std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.pid >= 0; }); };
  for (Clock::time_point tick = Clock::now(); !gStopAsked || running();) {
    const Clock::time_point now = Clock::now();
    if (!gStopAsked && now >= tick) {
      for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].pid >= 0) continue;
        if (!Start(settings->commands[i], runs[i])) {
          std::fprintf(stderr, "command_floor: cannot start a command: %s\n", std::strerror(errno));
          return 1;
        }
        ++started;
      }
      // Absolute ticks, a late one not made up, as the plotter's beat does.
      tick += settings->interval;
      if (tick <= now) tick += settings->interval * ((now - tick) / settings->interval + 1);
    }
    waits.clear();
    for (const Run& run : runs) {
      for (const int fd : run.pipes)
        if (fd >= 0) waits.push_back({.fd = fd, .events = POLLIN, .revents = 0});
    }
    const auto patience = std::chrono::ceil<std::chrono::milliseconds>(tick - Clock::now());
    const int timeout = gStopAsked ? -1 : static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, patience.count()));
    if (::poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) {
      std::perror("command_floor: poll");
      return 1;
    }
    // The waits are in the order of the runs and their pipes, open ones only.
    auto polled = waits.cbegin();
    for (Run& run : runs) {
      for (int& fd : run.pipes) {
        if (fd < 0 || (polled++)->revents == 0) continue;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
          bytes += static_cast<std::uint64_t>(got);
        } else if (got == 0 || errno != EINTR) {
          ::close(fd);
          fd = -1;
        }
      }
      if (run.pid >= 0 && run.pipes[0] < 0 && run.pipes[1] < 0) {
        // Both pipes closed: its shell is ending, if it has not already.
        while (::waitpid(run.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        run.pid = -1;
      }
    }
  }
  std::printf("%llu runs, %llu bytes\n", static_cast<unsigned long long>(started), static_cast<unsigned long long>(bytes));
  return 0;
}
