#include <windows.h>

#include <algorithm>
#include <stop_token>
#include <string_view>
#include <thread>

#include "plot/input/input.h"
#include "plot/system_text_windows.h"

namespace plot {
namespace {

// A pipe says whether bytes wait but cannot be waited on together with a deadline or a stop: it is looked
// at again, and the stop with it, after this long.
constexpr std::chrono::milliseconds kPipeLook{5};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

class HandleInput final : public Input {
 public:
  HandleInput(HANDLE handle, bool owned) : handle_(handle), owned_(owned), pipe_(GetFileType(handle) == FILE_TYPE_PIPE) {}
  ~HandleInput() override {
    if (owned_) CloseHandle(handle_);
  }
  HandleInput(const HandleInput&) = delete;
  HandleInput& operator=(const HandleInput&) = delete;

  ReadResult Read(std::span<char> buffer, std::chrono::milliseconds patience, std::stop_token stop) override {
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    if (pipe_) {
      // A read of a pipe waits until bytes come, so it is read only once it holds some.
      const auto deadline = std::chrono::steady_clock::now() + patience;
      for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(handle_, nullptr, 0, nullptr, &waiting, nullptr)) {
          const DWORD error = GetLastError();
          if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) return Ended(error);
          // A pipe that cannot be looked into (wine's standard input from a Unix pipe) is read as it comes:
          // each read then waits for bytes.
          pipe_ = false;
          break;
        }
        if (waiting > 0) {
          ask = std::min(ask, waiting);
          break;
        }
        if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) return ReadResult::Nothing();
        std::this_thread::sleep_for(kPipeLook);
      }
    }
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), ask, &got, nullptr)) return Ended(GetLastError());
    if (got == 0) return ReadResult::Ended();
    return ReadResult::Bytes(got);
  }

 private:
  // A writer that closed its end of the pipe ends the input; anything else is a read error.
  static ReadResult Ended(DWORD error) {
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return ReadResult::Ended();
    return ReadResult::Error(SystemText(error));
  }

  HANDLE handle_;
  bool owned_;
  bool pipe_;
};

}  // namespace

std::unique_ptr<Input> OpenInput(const std::string& path) {
  if (path.empty() || path == "-") return std::make_unique<HandleInput>(GetStdHandle(STD_INPUT_HANDLE), false);
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw OpenError(SystemText(GetLastError()));
  return std::make_unique<HandleInput>(file, true);
}

bool StandardInputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }
bool StandardOutputIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool StandardInputIsData() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return false;
  const DWORD type = GetFileType(input);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

bool WriteStandardOutputAll(std::string_view bytes) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
    if (!WriteFile(out, bytes.data(), ask, &wrote, nullptr)) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

}  // namespace plot
