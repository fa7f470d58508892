// The terminal on the Windows console: console modes, control events, input records, UTF-16 output.
//
// Input: keys are read as console input records (virtual key codes, characters, modifier state) and
// translated by ConsoleKeyTranslator; screen-buffer size events become size reports. When standard input
// is not a console, keys come from the console input device "CONIN$" instead, as the byte sequences of a
// virtual-terminal console, read by ui::KeyReader as on POSIX terminals.
//
// Both ways of reading keys set the input mode for the whole run: size events on and quick-edit off, so
// that a mouse selection in the console window cannot suspend its output and with it the painter.
//
// With the signal keys on (TerminalSetup), processed input stays on in every mode of the run: the console
// then takes Ctrl+C as a control event for every process attached to it, the commands feeding the program
// included, and the event is the run's interrupt (ui/platform/windows/control_route.h). Windows has no job
// control, so there is no suspend: Ctrl+Z stays the key "ctrl+z".
//
// What escapes the sink on the key reader's thread or in the control routine ends the run as a panic,
// through the sink's failure path, instead of ending the process with the console still raw.
//
// Console control events reach the run through windows::ControlRoute (ui/platform/windows/control_route.h).
//
// Output is converted to UTF-16 for the console, so the console's code page does not matter; when
// standard output is not a console the UTF-8 bytes are written unchanged.

#include <windows.h>

#include <array>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/platform/backend.h"
#include "ui/text/keys.h"
#include "ui/platform/windows/control_route.h"
#include "ui/platform/windows/error_text.h"
#include "ui/platform/windows/handle.h"
#include "ui/platform/windows/key_translator.h"
#include "ui/platform/windows/records.h"
#include "ui/platform/windows/stack_trace.h"
#include "ui/platform/windows/writes.h"

namespace ui {
namespace {

using windows::Handle;
using windows::LastErrorText;

/// The input mode while keys are read: size events on, quick-edit selection off, everything else off (but
/// processed input, with the signal keys on).
constexpr DWORD kKeyReadingMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
static_assert(kKeyReadingMode == 0x0088);
/// The same while keys are read from CONIN$ as byte sequences, which need virtual-terminal input.
constexpr DWORD kByteReadingMode = kKeyReadingMode | ENABLE_VIRTUAL_TERMINAL_INPUT;
static_assert(kByteReadingMode == 0x0288);
constexpr DWORD kCookedInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

constexpr std::string_view kKeyReaderFailed = "error creating key reader: ";
constexpr std::string_view kReadFailed = "error reading input: ";

constexpr DWORD kRecordBatch = 256;
struct SetEventOnStop {
  HANDLE event;
  void operator()() const { ::SetEvent(event); }
};

// A console mode to put back on destruction; failures then are ignored.
class SavedMode {
 public:
  SavedMode(HANDLE console, DWORD mode) : console_(console), mode_(mode) {}
  ~SavedMode() { ::SetConsoleMode(console_, mode_); }
  SavedMode(const SavedMode&) = delete;
  SavedMode& operator=(const SavedMode&) = delete;

 private:
  HANDLE console_;
  DWORD mode_;
};

class ConsoleTerminal final : public Terminal {
 public:
  ConsoleTerminal(EventSink& sink, const TerminalSetup& setup)
      : sink_(sink),
        conin_(OpenInput()),
        input_(conin_.Valid() ? conin_.Get() : ::GetStdHandle(STD_INPUT_HANDLE)),
        bytes_(conin_.Valid()),
        output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        outputIsConsole_(windows::IsConsole(output_)),
        keptInput_(setup.signalKeys ? ENABLE_PROCESSED_INPUT : 0),
        route_(std::in_place, sink, setup.signalKeys ? windows::CtrlC::kInterrupt : windows::CtrlC::kKey) {
    MakeRaw();
    PrepareOutput();
    PrepareKeyReader();
  }

  ~ConsoleTerminal() override {
    StopInput();
    Restore();
  }

  // A console write can still block: while a selection suspends the console's output (quick-edit is off
  // during the run, but the window menu's Mark still selects) and, under a pseudo-console, while the
  // terminal on its other side does not read. The console offers no write that does not wait, so the
  // whole of it is taken at once and there is never a rest to wait for.
  std::size_t WriteSome(std::string_view bytes) override {
    windows::WriteAll(output_, bytes);
    return bytes.size();
  }
  bool AwaitRoom(Clock::time_point) override { return true; }

  void StartInput(std::stop_token stop) override {
    // Registered and removed on the loop's thread (see the stop-callback rule in ui/platform/backend.h).
    wakeOnStop_.emplace(stop, SetEventOnStop{stopEvent_.Get()});
    reader_ = std::thread([this, stop = std::move(stop)] { RunReportingPanic(sink_, [&] { Read(stop); }); });
    route_->DeliverCtrlCAsKey(true);
  }

  void StopInput() override {
    // Waits for a Ctrl+C being delivered, so that no key reaches the sink afterwards.
    route_->DeliverCtrlCAsKey(false);
    if (reader_.joinable()) {
      // The reader waits only for the stop event or the console, or for room in the loop's queue, which
      // the run's stop ends before this is called; so the join is prompt.
      ::SetEvent(stopEvent_.Get());
      reader_.join();
    }
    wakeOnStop_.reset();
    readerMode_.reset();
  }

  void Restore() override {
    readerMode_.reset();
    inputMode_.reset();
    outputMode_.reset();
    route_.reset();
  }

  void ReportPanic(std::string_view report, const StackTrace& trace) override {
    windows::WriteAll(output_, report);
    windows::WriteStackTrace(trace, ::GetStdHandle(STD_ERROR_HANDLE));
  }

 private:
  enum class Wake { kInput, kStop, kTimeout, kFailed };

  static Handle OpenInput() {
    if (windows::IsConsole(::GetStdHandle(STD_INPUT_HANDLE))) return Handle();
    Handle conin(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    if (!conin.Valid()) throw Error("error opening file: open CONIN$: " + LastErrorText());
    return conin;
  }

  // Raw input: no line editing, no echo, Ctrl+C as a key unless the signal keys are on; then the
  // virtual-terminal input on top.
  void MakeRaw() {
    DWORD original = 0;
    if (::GetConsoleMode(input_, &original) == 0) throw Error("error making raw: " + LastErrorText());
    if (::SetConsoleMode(input_, (original & ~kCookedInput) | keptInput_) == 0) {
      throw Error("error making raw: " + LastErrorText());
    }
    inputMode_.emplace(input_, original);
    DWORD raw = 0;
    if (::GetConsoleMode(input_, &raw) == 0) throw Error("error getting console mode: " + LastErrorText());
    if (::SetConsoleMode(input_, raw | ENABLE_VIRTUAL_TERMINAL_INPUT) == 0) {
      throw Error("error setting console mode: " + LastErrorText());
    }
  }

  void PrepareOutput() {
    if (!outputIsConsole_) return;
    DWORD saved = 0;
    if (::GetConsoleMode(output_, &saved) == 0) throw Error("error getting state: " + LastErrorText());
    outputMode_.emplace(output_, saved);
    DWORD mode = 0;
    if (::GetConsoleMode(output_, &mode) == 0) throw Error("error getting console mode: " + LastErrorText());
    if (::SetConsoleMode(output_, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
      throw Error("error setting console mode: " + LastErrorText());
    }
  }

  // Done when the terminal opens, not when reading starts, so that a failure ends the run before it
  // takes the screen over.
  void PrepareKeyReader() {
    stopEvent_ = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent_.Valid()) throw Error(std::string(kKeyReaderFailed) + "create stop event: " + LastErrorText());
    if (!bytes_) {
      SetReaderMode(kKeyReadingMode | keptInput_, std::string(kKeyReaderFailed) + "failed to prepare console input: ");
      return;
    }
    SetReaderMode(kByteReadingMode | keptInput_, std::string(kKeyReaderFailed) + "prepare console: ");
    // Keys typed before the run began were meant for whatever had the console then.
    if (::FlushConsoleInputBuffer(input_) == 0) {
      throw Error(std::string(kKeyReaderFailed) + "flush console input buffer: " + LastErrorText());
    }
  }

  // Sets the input mode for key reading; the mode it replaces comes back when reading stops.
  void SetReaderMode(DWORD mode, const std::string& failed) {
    DWORD replaced = 0;
    if (::GetConsoleMode(input_, &replaced) == 0) throw Error(failed + "get console mode: " + LastErrorText());
    if (::SetConsoleMode(input_, mode) == 0) throw Error(failed + "set console mode: " + LastErrorText());
    readerMode_.emplace(input_, replaced);
  }

  void Read(const std::stop_token& stop) {
    if (outputIsConsole_) ReportWindowSize();
    if (bytes_) {
      ReadBytes(stop);
    } else {
      ReadRecords(stop);
    }
  }

  void ReportWindowSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(output_, &info) == 0) {
      sink_.Fail(Failure{LastErrorText(), std::nullopt});
      return;
    }
    const SMALL_RECT& window = info.srWindow;
    sink_.Resize(TerminalSize{window.Right - window.Left + 1, window.Bottom - window.Top + 1});
  }

  // Waits for the stop event or console input until `deadline`, if any.
  Wake WaitForInput(std::optional<Clock::time_point> deadline) {
    DWORD timeout = INFINITE;
    if (deadline) {
      // Rounded up, so that the reader wakes at its deadline and not a moment before; the reader's
      // deadlines are never more than kEscapeWait away.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      timeout = left <= 0 ? 0 : static_cast<DWORD>(left);
    }
    const std::array<HANDLE, 2> handles{stopEvent_.Get(), input_};
    switch (::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout)) {
      case WAIT_OBJECT_0:
        return Wake::kStop;
      case WAIT_OBJECT_0 + 1:
        return Wake::kInput;
      case WAIT_TIMEOUT:
        return Wake::kTimeout;
      default:
        Fail("wait for console input: ");
        return Wake::kFailed;
    }
  }

  // Takes the records waiting in the console without ever blocking: peeking says how many there are.
  // Returns false after a failure, which went to the sink.
  bool TakeRecords(std::vector<INPUT_RECORD>& records) {
    DWORD count = 0;
    if (::PeekConsoleInputW(input_, records.data(), kRecordBatch, &count) == 0) {
      Fail("peek console input: ");
      return false;
    }
    records.resize(count);
    if (count > 0 && ::ReadConsoleInputW(input_, records.data(), count, &count) == 0) {
      Fail("read console input: ");
      return false;
    }
    records.resize(count);
    return true;
  }

  void Fail(std::string_view what) {
    sink_.Fail(Failure{std::string(kReadFailed) + std::string(what) + LastErrorText(), std::nullopt});
  }

  void ReadRecords(const std::stop_token& stop) {
    windows::ConsoleKeyTranslator translator;
    std::vector<INPUT_RECORD> records;
    while (!stop.stop_requested()) {
      if (WaitForInput(std::nullopt) != Wake::kInput) return;
      records.resize(kRecordBatch);
      if (!TakeRecords(records)) return;
      for (const INPUT_RECORD& record : records) windows::DeliverRecord(record, translator, sink_);
    }
  }

  void ReadBytes(const std::stop_token& stop) {
    windows::ConsoleKeyTranslator translator;
    KeyReader reader;
    std::vector<Key> keys;
    std::string typed;
    std::vector<INPUT_RECORD> records;
    const auto deliver = [&] {
      reader.Feed(typed, Clock::now(), keys);
      typed.clear();
      for (Key& key : keys) sink_.Key(std::move(key));
      keys.clear();
    };
    while (!stop.stop_requested()) {
      const Wake wake = WaitForInput(reader.Deadline());
      if (wake == Wake::kStop || wake == Wake::kFailed) return;
      if (wake == Wake::kTimeout) {
        reader.Advance(Clock::now(), keys);
        deliver();
        continue;
      }
      records.resize(kRecordBatch);
      if (!TakeRecords(records)) return;
      for (const INPUT_RECORD& record : records) {
        if (record.EventType == KEY_EVENT) {
          translator.AppendText(windows::KeyEventOf(record.Event.KeyEvent), typed);
        } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
          deliver();  // the keys typed before the size change go first
          windows::DeliverRecord(record, translator, sink_);
        }
      }
      deliver();
    }
  }

  EventSink& sink_;
  Handle conin_;
  HANDLE input_;
  bool bytes_;  ///< keys are read as byte sequences from CONIN$
  HANDLE output_;
  bool outputIsConsole_;
  DWORD keptInput_;  ///< ENABLE_PROCESSED_INPUT when the signal keys are on, kept in every input mode
  std::optional<windows::ControlRoute> route_;
  std::optional<SavedMode> inputMode_;
  std::optional<SavedMode> outputMode_;
  std::optional<SavedMode> readerMode_;
  Handle stopEvent_;
  std::optional<std::stop_callback<SetEventOnStop>> wakeOnStop_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<Terminal> OpenTerminal(EventSink& sink, const TerminalSetup& setup) {
  return std::make_unique<ConsoleTerminal>(sink, setup);
}

}  // namespace ui
