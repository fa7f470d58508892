#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

#include "plot/commands/process.h"
#include "plot/system_text_windows.h"

namespace plot {
namespace {

// Neither an anonymous pipe nor a stop can be waited on together with the runs' ends: the pipes and the
// stop are looked at again after this long.
constexpr std::chrono::milliseconds kLook{5};
// Room in a run's pipes, so that a command that writes a lot between two looks is seldom held up.
constexpr DWORD kPipeRoom = 64 * 1024;
// Reads of one pipe in one look at most, so that a command that writes without end holds up neither the
// others nor a stop.
constexpr int kReadsALook = 16;
// How long ending every run waits for each to go.
constexpr DWORD kEndPatience = 1000;

/// Owns a handle, closing it on destruction; null owns nothing.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  [[nodiscard]] HANDLE Get() const { return handle_; }
  [[nodiscard]] bool IsOpen() const { return handle_ != nullptr; }
  void Close() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

/// The run's ends of a pipe: ours to read, and the one the command inherits to write.
struct PipeEnds {
  Handle read;
  Handle write;
};

PipeEnds OutputPipe() {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherited, kPipeRoom))
    throw std::runtime_error("cannot make a pipe: " + SystemText(GetLastError()));
  PipeEnds ends{Handle(read), Handle(write)};
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  return ends;
}

/// The list of the only handles a started command inherits.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::array<HANDLE, 3> handles) : handles_(handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size))
      throw std::runtime_error("cannot list the handles of a command: " + SystemText(GetLastError()));
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      throw std::runtime_error("cannot list the handles of a command: " + SystemText(GetLastError()));
    }
  }
  ~InheritedHandles() { DeleteProcThreadAttributeList(list_); }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

 private:
  std::array<HANDLE, 3> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::string Shell() {
  std::array<char, MAX_PATH> path{};
  const DWORD length = GetEnvironmentVariableA("ComSpec", path.data(), static_cast<DWORD>(path.size()));
  if (length > 0 && length < path.size()) return std::string(path.data(), length);
  return "C:\\Windows\\System32\\cmd.exe";
}

struct Run {
  std::size_t key = 0;
  Handle process;
  Handle job;  // closing it ends whatever of the run is left
  Handle output;
  Handle errors;
  Capture capture;
};

class WindowsProcesses final : public Processes {
 public:
  ~WindowsProcesses() override { EndAll(); }

  void Start(std::size_t key, const std::string& command) override {
    PipeEnds output = OutputPipe();
    PipeEnds errors = OutputPipe();
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Handle nothing(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                     OPEN_EXISTING, 0, nullptr));
    if (!nothing.IsOpen()) {
      unstarted_.push_back({key, {}, RunEnd::Unstarted("cannot open NUL: " + SystemText(GetLastError()))});
      return;
    }
    const InheritedHandles handles({nothing.Get(), output.write.Get(), errors.write.Get()});
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing.Get();
    startup.StartupInfo.hStdOutput = output.write.Get();
    startup.StartupInfo.hStdError = errors.write.Get();
    startup.lpAttributeList = handles.List();
    // /s with the command in quotes: cmd.exe takes everything between the first and the last quote as it is.
    std::string line = "cmd.exe /d /s /c \"" + command + "\"";
    const std::string shell = Shell();
    PROCESS_INFORMATION started{};
    // Suspended until it is in its job, so that nothing it starts escapes the job; a hidden console of its
    // own, so that nothing it writes to a console reaches ours.
    if (!CreateProcessA(shell.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
      unstarted_.push_back({key, {}, RunEnd::Unstarted(SystemText(GetLastError()))});
      return;
    }
    Handle process(started.hProcess);
    const Handle thread(started.hThread);
    Handle job(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.IsOpen() ||
        !SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)) ||
        !AssignProcessToJobObject(job.Get(), process.Get())) {
      const DWORD error = GetLastError();
      TerminateProcess(process.Get(), 1);
      WaitForSingleObject(process.Get(), kEndPatience);
      unstarted_.push_back({key, {}, RunEnd::Unstarted("cannot put it in a job: " + SystemText(error))});
      return;
    }
    ResumeThread(thread.Get());
    runs_.push_back({key, std::move(process), std::move(job), std::move(output.read), std::move(errors.read), {}});
  }

  void End(std::size_t key) override {
    const auto run = std::find_if(runs_.begin(), runs_.end(), [key](const Run& r) { return r.key == key; });
    if (run != runs_.end()) TerminateJobObject(run->job.Get(), 1);
  }

  std::vector<EndedRun> Wait(std::optional<Clock::time_point> until, std::stop_token stop) override {
    std::vector<EndedRun> ended = std::exchange(unstarted_, {});
    std::vector<HANDLE> processes;
    for (;;) {
      for (auto run = runs_.begin(); run != runs_.end();) {
        ReadFrom(run->output, *run, true);
        ReadFrom(run->errors, *run, false);
        if (WaitForSingleObject(run->process.Get(), 0) == WAIT_OBJECT_0) {
          ended.push_back(Finish(std::move(*run)));
          run = runs_.erase(run);
        } else {
          ++run;
        }
      }
      const auto now = Clock::now();
      if (!ended.empty() || stop.stop_requested() || (until && now >= *until)) return ended;

      std::chrono::milliseconds patience = kLook;
      if (until) patience = std::min(patience, std::chrono::ceil<std::chrono::milliseconds>(*until - now));
      const auto timeout = static_cast<DWORD>(patience.count());
      processes.clear();
      for (const Run& run : runs_) {
        if (processes.size() < MAXIMUM_WAIT_OBJECTS) processes.push_back(run.process.Get());
      }
      if (processes.empty()) {
        Sleep(timeout);
      } else {
        WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE, timeout);
      }
    }
  }

  void EndAll() override {
    for (const Run& run : runs_) TerminateJobObject(run.job.Get(), 1);
    for (const Run& run : runs_) WaitForSingleObject(run.process.Get(), kEndPatience);
    runs_.clear();
    unstarted_.clear();
  }

 private:
  // Ends what the run's shell left going in its job, and takes what is left in the pipes.
  EndedRun Finish(Run run) {
    TerminateJobObject(run.job.Get(), 1);
    DWORD status = 0;
    GetExitCodeProcess(run.process.Get(), &status);
    while (run.output.IsOpen() && ReadFrom(run.output, run, true)) {
    }
    while (run.errors.IsOpen() && ReadFrom(run.errors, run, false)) {
    }
    return {run.key, std::move(run.capture), RunEnd::Status(static_cast<int>(status))};
  }

  // Reads what `pipe` holds into the run's capture, closing it once it has ended; true when more may be
  // there (it stopped after kReadsALook reads).
  bool ReadFrom(Handle& pipe, Run& run, bool output) {
    for (int reads = 0; pipe.IsOpen() && reads < kReadsALook; ++reads) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(pipe.Get(), nullptr, 0, nullptr, &waiting, nullptr)) {
        pipe.Close();
        break;
      }
      if (waiting == 0) return false;
      DWORD got = 0;
      if (!ReadFile(pipe.Get(), buffer_.data(), std::min<DWORD>(waiting, buffer_.size()), &got, nullptr) || got == 0) {
        pipe.Close();
        break;
      }
      const std::string_view bytes(buffer_.data(), got);
      if (output) {
        run.capture.Output(bytes);
      } else {
        run.capture.Errors(bytes);
      }
    }
    return pipe.IsOpen();
  }

  std::vector<Run> runs_;
  std::vector<EndedRun> unstarted_;
  std::array<char, 64 * 1024> buffer_{};
};

std::atomic<std::stop_source*> gStop{nullptr};
std::atomic<bool> gCaught{false};

BOOL WINAPI NoteControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  std::stop_source* stop = gStop.load();
  if (stop == nullptr) return FALSE;
  gCaught.store(true);
  stop->request_stop();
  return TRUE;
}

}  // namespace

std::unique_ptr<Processes> OpenProcesses() { return std::make_unique<WindowsProcesses>(); }

struct EndOnSignals::Route {
  std::stop_source stop;
  bool routed = false;

  void GiveBack() {
    if (std::exchange(routed, false)) SetConsoleCtrlHandler(NoteControl, FALSE);
    gStop.store(nullptr);
  }
};

EndOnSignals::EndOnSignals(std::stop_source stop) : route_(std::make_unique<Route>()) {
  route_->stop = std::move(stop);
  std::stop_source* expected = nullptr;
  if (!gStop.compare_exchange_strong(expected, &route_->stop))
    throw std::logic_error("EndOnSignals made while another one lives: one at a time per process");
  gCaught.store(false);
  route_->routed = SetConsoleCtrlHandler(NoteControl, TRUE) != 0;
}

EndOnSignals::~EndOnSignals() { route_->GiveBack(); }

bool EndOnSignals::Caught() const { return gCaught.load(); }

void EndOnSignals::EndAsCaught() {
  route_->GiveBack();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace plot
