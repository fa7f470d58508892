// job_shell: runs one program, or a pipeline of programs, as a job the way a job-control shell does — in a
// process group of its own, in the terminal's foreground — so that a stop signal stops it (the kernel
// discards one sent to an orphaned process group) and the terminal's signal keys reach every process of
// it. It tells the test on standard error what happens to the job:
//   "job <pid>"        the job has started; <pid> is its first program's, and the job's process group;
//   "stopped <signo>"  every program of the job has stopped; the shell has taken the terminal's foreground
//                      back;
// and on SIGUSR1 it puts the job back in the foreground and continues it, as "fg" does. It exits once
// every process of the job has ended, those the programs started included (on Linux, where it adopts
// them), with the last program's exit status, or 128 + the signal that killed it.
//
// Usage: job_shell <program> [arguments...] ['|' <program> [arguments...]]...

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

constexpr int kTerminal = 0;

#ifdef __linux__
// The processes a program of the job leaves behind come to this shell when their parent ends, so that it
// can wait for them too.
void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
#else
void AdoptOrphans() {}
#endif

struct Stage {
  pid_t pid = -1;
  bool stopped = false;
  bool ended = false;
  int status = 0;  // as job_shell exits for it
};

// Starts `argv` in the job's process group (`group`, or a new one led by it when 0), in the terminal's
// foreground, reading `in` and writing `out` (-1: the shell's own).
pid_t Start(char** argv, pid_t group, int in, int out, const sigset_t& continueJob) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const pid_t own = group == 0 ? ::getpid() : group;
  ::setpgid(0, own);
  // Before the program runs, which may touch the terminal at once: from the background it would stop.
  ::tcsetpgrp(kTerminal, own);
  ::signal(SIGTTOU, SIG_DFL);
  ::sigprocmask(SIG_UNBLOCK, &continueJob, nullptr);
  if (in >= 0) ::dup2(in, STDIN_FILENO);
  if (out >= 0) ::dup2(out, STDOUT_FILENO);
  for (int fd = 3; fd < 64; ++fd) ::close(fd);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Like a shell, it is not stopped by handing the terminal's foreground around.
  ::signal(SIGTTOU, SIG_IGN);
  AdoptOrphans();
  sigset_t continueJob;
  sigemptyset(&continueJob);
  sigaddset(&continueJob, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &continueJob, nullptr);

  // The programs, each its arguments ended by a null pointer where its "|" stood.
  std::vector<char**> programs{argv + 1};
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '|' && argv[i][1] == '\0') {
      argv[i] = nullptr;
      programs.push_back(argv + i + 1);
    }
  }
  std::vector<Stage> stages(programs.size());
  pid_t job = 0;
  int in = -1;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    int pipe[2] = {-1, -1};
    if (i + 1 < programs.size() && ::pipe(pipe) != 0) return 2;
    stages[i].pid = Start(programs[i], job, in, pipe[1], continueJob);
    if (stages[i].pid < 0) return 2;
    if (job == 0) job = stages[i].pid;
    // Set here as well as in the program, so that the group exists whichever runs first.
    ::setpgid(stages[i].pid, job);
    if (in >= 0) ::close(in);
    if (pipe[1] >= 0) ::close(pipe[1]);
    in = pipe[0];
  }
  ::tcsetpgrp(kTerminal, job);
  std::fprintf(stderr, "job %d\n", static_cast<int>(job));

  std::size_t running = stages.size();
  int stopSignal = 0;
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, running > 0 ? WUNTRACED : 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      if (errno == ECHILD && running == 0) return stages.back().status;
      return 2;
    }
    Stage* stage = nullptr;
    for (Stage& s : stages) {
      if (s.pid == pid) stage = &s;
    }
    if (stage == nullptr) continue;  // an adopted process, now reaped
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      stage->ended = true;
      stage->stopped = false;
      stage->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      --running;
    } else if (WIFSTOPPED(status)) {
      stage->stopped = true;
      stopSignal = WSTOPSIG(status);
    }
    bool jobStopped = running > 0;
    for (const Stage& s : stages) jobStopped = jobStopped && (s.ended || s.stopped);
    if (!jobStopped) continue;
    ::tcsetpgrp(kTerminal, ::getpgrp());
    std::fprintf(stderr, "stopped %d\n", stopSignal);
    int received = 0;
    ::sigwait(&continueJob, &received);
    for (Stage& s : stages) s.stopped = false;
    ::tcsetpgrp(kTerminal, job);
    ::kill(-job, SIGCONT);
  }
}
