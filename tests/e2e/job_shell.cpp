// job_shell: runs one program as a job the way a job-control shell does — in a process group of its own,
// in the terminal's foreground — so that a stop signal stops it (the kernel discards one sent to an
// orphaned process group). It tells the test on standard error what happens to the job:
//   "job <pid>"        the job has started;
//   "stopped <signo>"  the job has stopped; the shell has taken the terminal's foreground back;
// and on SIGUSR1 it puts the job back in the foreground and continues it, as "fg" does. It exits with the
// job's exit status, or 128 + the signal that killed it.
//
// Usage: job_shell <program> [arguments...]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  constexpr int kTerminal = 0;
  // Like a shell, it is not stopped by handing the terminal's foreground around.
  ::signal(SIGTTOU, SIG_IGN);
  sigset_t continueJob;
  sigemptyset(&continueJob);
  sigaddset(&continueJob, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &continueJob, nullptr);

  const pid_t job = ::fork();
  if (job < 0) return 2;
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(kTerminal, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::sigprocmask(SIG_UNBLOCK, &continueJob, nullptr);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(kTerminal, job);
  std::fprintf(stderr, "job %d\n", static_cast<int>(job));

  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) < 0) return 2;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(kTerminal, ::getpgrp());
      std::fprintf(stderr, "stopped %d\n", WSTOPSIG(status));
      int received = 0;
      ::sigwait(&continueJob, &received);
      ::tcsetpgrp(kTerminal, job);
      ::kill(-job, SIGCONT);
    }
  }
}
