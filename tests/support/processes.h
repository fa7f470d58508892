#pragma once
// Checks that processes a test's commands started have ended: ids the commands write to a file, and
// whether each is still running. POSIX only; header-only, for the unit tests of the commands' processes
// as well as the end-to-end ones.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

/// Whether `pid` is a process that has not ended. One that has ended but is not reaped yet (a zombie, as
/// the orphans of a command are until their new parent reaps them, if it ever does) has ended.
inline bool ProcessRunning(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  FILE* ps = ::popen(("ps -o stat= -p " + std::to_string(pid)).c_str(), "r");
  if (ps == nullptr) return true;
  char state[16] = {};
  const bool read = std::fgets(state, sizeof state, ps) != nullptr;
  ::pclose(ps);
  return read && state[0] != 'Z';
}

/// Whether `pid` is gone entirely: ended and reaped, not even a zombie. On Linux the commands' processes
/// owe this to the program as it ends a run, since it adopts what their shells leave behind.
inline bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

/// A file in the temporary folder, named after the test process, that commands append process ids to
/// (`echo $$ >> FILE`); removed at both ends of its life.
class PidFile {
 public:
  explicit PidFile(const std::string& name = "pids")
      : path_(std::filesystem::temp_directory_path() /
              ("kaldorex-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove(path_);
  }
  ~PidFile() { std::filesystem::remove(path_); }
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

  /// The file's path.
  [[nodiscard]] std::string Path() const { return path_.string(); }

  /// The ids written so far, once there are at least `count` of them or `patience` has passed.
  [[nodiscard]] std::vector<pid_t> Await(std::size_t count, std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<pid_t> pids;
    for (;;) {
      pids.clear();
      std::ifstream in(path_);
      for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
      if (pids.size() >= count || std::chrono::steady_clock::now() >= deadline) return pids;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
