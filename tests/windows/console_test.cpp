// The backend on a real console. The test program must run with a console (its runner gives it one on a
// pseudo-terminal of 100 x 30); its standard handles are pointed at the console for each test.

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/windows/input_records.h"
#include "tests/windows/recording_sink.h"
#include "ui/platform/backend.h"
#include "ui/runner/runner.h"
#include "ui/platform/windows/control_route.h"
#include "ui/platform/windows/error_text.h"
#include "ui/platform/windows/handle.h"

namespace ui::windows {
namespace {

using input_records::BufferSize;
using input_records::Key;
using recording::Event;
using recording::FailEvent;
using recording::InterruptEvent;
using recording::KeyEvent;
using recording::QuitEvent;
using recording::RecordingSink;
using recording::ResizeEvent;

// The runner's terminal size.
constexpr ResizeEvent kWindow{100, 30};
// The bits that raw mode clears from the console's own input mode;
// ModesAreSwitchedForTheRunAndGivenBack works out the expected mode from them.
constexpr DWORD kCooked = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// The input modes while keys are read: as console records, and as byte sequences from CONIN$.
constexpr DWORD kRecordReading = 0x0088;
// Both values hold window input (0x0008) and extended flags (0x0080); this one adds
// virtual-terminal input (0x0200). With extended flags set and the quick-edit bit (0x0040) clear,
// quick-edit is turned off.
constexpr DWORD kByteReading = 0x0288;

// CONIN$ and CONOUT$ name the console itself, whatever the standard handles point at. A failed
// open is not reported here, so callers check Valid() before they use the handle.
Handle OpenDevice(const wchar_t* name) {
  return Handle(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
}

// A failed call is recorded without ending the test, as an ASSERT cannot be used in a function
// that returns a value; the mode is then 0.
DWORD ModeOf(HANDLE console) {
  DWORD mode = 0;
  EXPECT_NE(::GetConsoleMode(console, &mode), 0) << LastErrorText();
  return mode;
}

// A typed character as a virtual-terminal console delivers it: down and up, without a key code.
std::vector<INPUT_RECORD> Typed(std::wstring_view text) {
  // wchar_t has 16 bits on Windows, so a character above U+FFFF is two code units and becomes four
  // records, a press and a release for each half.
  std::vector<INPUT_RECORD> records;
  for (const wchar_t c : text) {
    records.push_back(Key(true, 0, c));
    records.push_back(Key(false, 0, c));
  }
  return records;
}

// A sink that runs out of memory on every key and signal, as the loop's queue can while it grows; sizes
// and failures are recorded.
class ExhaustedSink final : public EventSink {
 public:
  // The parameter is written ui::Key because plain Key in this namespace is the function that
  // builds input records.
  void Key(ui::Key) override { throw std::bad_alloc(); }
  // Passed on, not thrown, so that a test can wait for the first window size and know that reading
  // has begun before it provokes a failure.
  void Resize(TerminalSize size) override { recorded.Resize(size); }
  void Interrupt() override { throw std::bad_alloc(); }
  void Quit() override { throw std::bad_alloc(); }
  void Fail(Failure failure) override { recorded.Fail(std::move(failure)); }

  // The tests wait on this sink, since the throwing methods leave no event of their own.
  RecordingSink recorded;
};

// The message is taken from a bad_alloc made here because its wording is up to the standard
// library.
const FailEvent kOutOfMemory{std::string(kPanicked), std::bad_alloc().what()};

// Gives each test the real console as its standard input and output and puts the handles and modes
// back afterwards. Modes belong to the console and not to the process's handles, so a mode left
// behind would reach the next test.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
    // console.
    ASSERT_TRUE(conin_.Valid() && conout_.Valid()) << "no console: " << LastErrorText();
    savedStdin_ = ::GetStdHandle(STD_INPUT_HANDLE);
    savedStdout_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, conin_.Get());
    ::SetStdHandle(STD_OUTPUT_HANDLE, conout_.Get());
    // The modes are read before the test changes anything; several tests also compare against them
    // at the end. The flush that follows removes input left by an earlier test, such as the key
    // that is injected after the reader has stopped.
    inputMode_ = ModeOf(conin_.Get());
    outputMode_ = ModeOf(conout_.Get());
    ::FlushConsoleInputBuffer(conin_.Get());
  }

  // Runs after a failed assertion too. It comes before the members are destroyed, so the standard
  // handles no longer point at the fixture's own handles when those go.
  void TearDown() override {
    ::SetConsoleMode(conin_.Get(), inputMode_);
    ::SetConsoleMode(conout_.Get(), outputMode_);
    ::SetStdHandle(STD_INPUT_HANDLE, savedStdin_);
    ::SetStdHandle(STD_OUTPUT_HANDLE, savedStdout_);
  }

  // Puts the records into the console's input buffer in one call, where the backend's reader finds
  // them as if they had been typed. A failed ASSERT here leaves only this function, and the test
  // goes on to its own checks.
  void Inject(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_NE(::WriteConsoleInputW(conin_.Get(), records.data(), static_cast<DWORD>(records.size()), &written), 0)
        << LastErrorText();
    ASSERT_EQ(written, records.size());
  }

  // Standard input not a console, so that keys are read from CONIN$ as byte sequences.
  void RedirectInput() {
    // Called before OpenTerminal in the tests, which then finds a standard input that has no
    // console mode. Inject still writes to the console through `conin_`. Only TearDown undoes the
    // change.
    ASSERT_TRUE(nul_.Valid()) << LastErrorText();
    ::SetStdHandle(STD_INPUT_HANDLE, nul_.Get());
  }

  // Stops input with a watchdog, so that a reader that does not wake fails the test instead of hanging it.
  static void StopInput(Terminal& terminal) {
    auto stopped = std::async(std::launch::async, [&terminal] { terminal.StopInput(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the key reader did not stop";
  }

  Handle conin_ = OpenDevice(L"CONIN$");
  Handle conout_ = OpenDevice(L"CONOUT$");
  Handle nul_ = OpenDevice(L"NUL");
  // What the process had before SetUp; without them later tests would inherit handles that belong
  // to a finished fixture.
  HANDLE savedStdin_ = nullptr;
  HANDLE savedStdout_ = nullptr;
  DWORD inputMode_ = 0;
  DWORD outputMode_ = 0;
};

// Follows the modes through three stages: opened, key reading stopped, restored. For the first
// case the input mode is 0x00e7; after StopInput it is 0x00e0 with 0x0200 added, 0x02e0, and after
// Restore 0x00e7 again. The output mode goes from 3 to 7 and back to 3.
TEST_F(ConsoleTest, ModesAreSwitchedForTheRunAndGivenBack) {
  struct Case {
    std::string_view name;
    DWORD input;
    DWORD output;
  };
  const std::vector<Case> cases = {
      {"the usual cooked console", ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                       ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS,
       ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT},
      {"window input on, no wrapping", ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                           ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS,
       ENABLE_PROCESSED_OUTPUT},
  };
  // The redirected pass must come second, because RedirectInput lasts until TearDown. The other
  // tests that loop over both ways of reading depend on the same order.
  for (const bool redirected : {false, true}) {
    if (redirected) RedirectInput();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (redirected ? ", keys read from CONIN$" : ", keys read as records"));
      ASSERT_NE(::SetConsoleMode(conin_.Get(), c.input), 0);
      ASSERT_NE(::SetConsoleMode(conout_.Get(), c.output), 0);
      RecordingSink sink;
      auto terminal = OpenTerminal(sink);
      // Opening the terminal is enough to switch the modes; StartInput is not called in this test.
      EXPECT_EQ(ModeOf(conin_.Get()), redirected ? kByteReading : kRecordReading)
          << "keys are read with window input and extended flags (so quick-edit off), and virtual-terminal "
             "input where they arrive as byte sequences";
      EXPECT_EQ(ModeOf(conout_.Get()), c.output | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
      terminal->StopInput();
      EXPECT_EQ(ModeOf(conin_.Get()), (c.input & ~kCooked) | ENABLE_VIRTUAL_TERMINAL_INPUT)
          << "stopping key reading gives back the raw mode it replaced";
      terminal->Restore();
      EXPECT_EQ(ModeOf(conin_.Get()), c.input);
      EXPECT_EQ(ModeOf(conout_.Get()), c.output);
    }
  }
}

TEST_F(ConsoleTest, ClosingTheTerminalGivesTheModesBackToo) {
  {
    // The sink is declared before the terminal here and in the tests below, so it is destroyed
    // after it and a reader still running has somewhere to deliver. Neither StopInput nor Restore
    // is called: the end of the block alone must give the modes back.
    RecordingSink sink;
    auto terminal = OpenTerminal(sink);
    terminal->StartInput(std::stop_token());
    sink.WaitFor(1);
  }
  EXPECT_EQ(ModeOf(conin_.Get()), inputMode_);
  EXPECT_EQ(ModeOf(conout_.Get()), outputMode_);
}

TEST_F(ConsoleTest, TheWindowSizeComesFirstThenKeysAndSizeChangesInOrder) {
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  terminal->StartInput(std::stop_token());
  ASSERT_EQ(sink.WaitFor(1), std::vector<Event>{kWindow});
  // Ten records give nine events: the release of Q and the lone Shift give none, and S with a
  // repeat count of 2 gives two. Ctrl with VK_OEM_4 carries the character 0x1b and so counts as
  // esc. The size record sits among the keys to show that both kinds keep their common order.
  Inject({Key(true, 'Q', L'q'), Key(false, 'Q', L'q'), Key(true, VK_SHIFT, 0, SHIFT_PRESSED),
          Key(true, 'Q', L'Q', SHIFT_PRESSED), Key(true, 'C', 0x03, LEFT_CTRL_PRESSED),
          Key(true, VK_OEM_4, 0x1b, LEFT_CTRL_PRESSED), BufferSize(120, 9001), Key(true, 'S', L's', 0, 2),
          Key(true, VK_UP, 0), Key(true, 'Q', L'q', LEFT_ALT_PRESSED)});
  const std::vector<Event> expected = {kWindow,        KeyEvent{"q"},      KeyEvent{"Q"},
                                       KeyEvent{"ctrl+c"}, KeyEvent{"esc"}, ResizeEvent{120, 9001},
                                       KeyEvent{"s"},  KeyEvent{"s"},      KeyEvent{"up"},
                                       KeyEvent{"alt+q"}};
  EXPECT_EQ(sink.WaitFor(expected.size()), expected);
  StopInput(*terminal);
}

TEST_F(ConsoleTest, StoppingEndsTheReaderAndNothingArrivesAfterwards) {
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  terminal->StartInput(std::stop_token());
  ASSERT_EQ(sink.WaitFor(1), std::vector<Event>{kWindow});
  StopInput(*terminal);
  // Nobody reads this key any more, so it stays in the console's buffer until the next flush.
  Inject({Key(true, 'Q', L'q')});
  EXPECT_EQ(sink.WaitFor(0), std::vector<Event>{kWindow});
}

TEST_F(ConsoleTest, TheRunsCancellationStopsTheReader) {
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  // The other tests pass an empty stop_token, which can never be asked to stop; this one needs a
  // source of its own.
  std::stop_source stop;
  terminal->StartInput(stop.get_token());
  ASSERT_EQ(sink.WaitFor(1), std::vector<Event>{kWindow});
  // The stop comes before the key, so a reader that honours it has no reason to deliver the key.
  // StopInput must still return afterwards, although the reader may already have ended.
  stop.request_stop();
  Inject({Key(true, 'Q', L'q')});
  // Time for a reader that missed the cancellation to take the key.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  StopInput(*terminal);
  EXPECT_EQ(sink.WaitFor(0), std::vector<Event>{kWindow});
}

TEST_F(ConsoleTest, RedirectedInputReadsKeysAsByteSequencesOneKeyEach) {
  RedirectInput();
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  terminal->StartInput(std::stop_token());
  ASSERT_EQ(sink.WaitFor(1), std::vector<Event>{kWindow});

  struct Case {
    std::string_view name;
    std::wstring typed;
    std::vector<Event> keys;
  };
  // All rows share one terminal and one reader, so a key left over from one row would show up in
  // the next. Clearing the sink first also removes the window size from the comparison.
  const std::vector<Case> cases = {
      {"a fast q and s are two keys", L"qs", {KeyEvent{"q"}, KeyEvent{"s"}}},
      {"an escape sequence is one key", L"\x1b[A", {KeyEvent{"up"}}},
      {"a lone escape is esc once no more follows", L"\x1b", {KeyEvent{"esc"}}},
      {"escape before a letter is alt", L"\x1bq", {KeyEvent{"alt+q"}}},
      {"a control character", L"\x03", {KeyEvent{"ctrl+c"}}},
      {"a surrogate pair", L"\xd83d\xde00", {KeyEvent{"\U0001F600"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.Clear();
    // One write for the whole row keeps an escape together with what follows it. Typed separately,
    // "\x1bq" could be read as esc and then q in place of alt+q.
    Inject(Typed(c.typed));
    EXPECT_EQ(sink.WaitFor(c.keys.size()), c.keys);
  }
  StopInput(*terminal);
  terminal->Restore();
  EXPECT_EQ(ModeOf(conin_.Get()), inputMode_);
}

TEST_F(ConsoleTest, RedirectedInputDropsKeysTypedBeforeTheRun) {
  RedirectInput();
  // Typed before the terminal is opened. The escape sequence is there as well as a letter, so that
  // a part of it left behind would appear as extra keys.
  Inject(Typed(L"x\x1b[A"));
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  terminal->StartInput(std::stop_token());
  // The new key must wait for this event: typed any earlier, it could be dropped with the old
  // ones.
  ASSERT_EQ(sink.WaitFor(1), std::vector<Event>{kWindow});
  Inject(Typed(L"q"));
  const std::vector<Event> expected = {kWindow, KeyEvent{"q"}};
  EXPECT_EQ(sink.WaitFor(expected.size()), expected);
  StopInput(*terminal);
}

// The console's own size events, raised by changing the screen buffer's size: they arrive only with
// window input on.
TEST_F(ConsoleTest, ScreenBufferSizeChangesArriveWhicheverWayKeysAreRead) {
  CONSOLE_SCREEN_BUFFER_INFO saved{};
  ASSERT_NE(::GetConsoleScreenBufferInfo(conout_.Get(), &saved), 0) << LastErrorText();
  // A buffer of 100 x 30 becomes 120 x 37. Growing is the direction that works, since the console
  // refuses a buffer smaller than its window. The casts are needed because SHORT plus int is int,
  // which braces do not narrow.
  const COORD larger{static_cast<SHORT>(saved.dwSize.X + 20), static_cast<SHORT>(saved.dwSize.Y + 7)};
  for (const bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "keys read from CONIN$" : "keys read as records");
    if (redirected) RedirectInput();
    RecordingSink sink;
    auto terminal = OpenTerminal(sink);
    terminal->StartInput(std::stop_token());
    ASSERT_EQ(sink.WaitFor(1), std::vector<Event>{kWindow});
    ASSERT_NE(::SetConsoleScreenBufferSize(conout_.Get(), larger), 0) << LastErrorText();
    // The key marks the place after the size change: it must arrive behind the resize event.
    Inject(Typed(L"q"));
    const std::vector<Event> expected = {kWindow, ResizeEvent{larger.X, larger.Y}, KeyEvent{"q"}};
    EXPECT_EQ(sink.WaitFor(expected.size()), expected);
    StopInput(*terminal);
    terminal->Restore();
    // TearDown does not restore the buffer's size, and the second pass again expects the first
    // size at its start. It is set back after Restore, when no reader is left to report it.
    ASSERT_NE(::SetConsoleScreenBufferSize(conout_.Get(), saved.dwSize), 0) << LastErrorText();
  }
}

TEST_F(ConsoleTest, TextReachesTheConsoleAsUnicodeWhateverTheCodePage) {
  // The code page belongs to the console and outlives the test, so it is saved here. Under 437 the
  // two UTF-8 bytes of é, C3 A9, would show as ├⌐ if they were written as they are.
  const UINT savedCodePage = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(437);
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  // The text must start at the origin, because it is read back from there.
  ASSERT_NE(::SetConsoleCursorPosition(conout_.Get(), COORD{0, 0}), 0);
  const std::string_view text = "h\xc3\xa9llo \xe2\x94\x82\xe2\x95\xad\xe2\x94\x80 end";
  // The result counts bytes, not characters: the text has 20 bytes but fills 13 cells, which is
  // also the length of `expected`.
  EXPECT_EQ(terminal->WriteSome(text), text.size()) << "a console takes the whole text";
  const std::wstring expected = L"h\u00e9llo \u2502\u256d\u2500 end";
  std::wstring row(expected.size(), L' ');
  DWORD read = 0;
  ASSERT_NE(::ReadConsoleOutputCharacterW(conout_.Get(), row.data(), static_cast<DWORD>(row.size()), COORD{0, 0},
                                          &read),
            0);
  EXPECT_EQ(row, expected);
  terminal->Restore();
  ::SetConsoleOutputCP(savedCodePage);
}

// Raises a console control event the way the system does: on a thread of its own that runs the process's
// handlers.
HANDLE RaiseControlEvent(DWORD type) {
  // CtrlRoutine is looked up by name at run time, and null is returned where it is absent, which
  // callers turn into a failed assertion. GenerateConsoleCtrlEvent would not do for these tests:
  // it cannot raise the close event.
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (routine == nullptr) return nullptr;
  // The event type travels in the thread's parameter as a number, not as a pointer to one. The
  // caller owns the returned thread handle and puts it in a Handle.
  return ::CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(type)), 0, nullptr);
}

// Waits for the thread that `RaiseControlEvent` started and checks that a handler took the event.
void ExpectHandled(const Handle& raised) {
  // The wait must come first: the exit code of a running thread is STILL_ACTIVE and says nothing
  // about the handler.
  ASSERT_EQ(::WaitForSingleObject(raised.Get(), 10'000), WAIT_OBJECT_0);
  DWORD handled = 0;
  ::GetExitCodeThread(raised.Get(), &handled);
  EXPECT_EQ(handled, static_cast<DWORD>(TRUE)) << "the event is handled, so the process is not ended";
}

TEST_F(ConsoleTest, CtrlBreakInterrupts) {
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  // No StartInput comes before this: the interrupt must arrive from the moment the terminal is
  // open.
  Handle raised(RaiseControlEvent(CTRL_BREAK_EVENT));
  ASSERT_TRUE(raised.Valid()) << "this system has no CtrlRoutine";
  EXPECT_EQ(sink.WaitFor(1), std::vector<Event>{InterruptEvent{}});
  ExpectHandled(raised);
}

// A second route would take the first's events and remove the console's handler when it ends: made while
// the first lives, it throws, naming itself, and leaves the place to the first. (No event is raised here:
// with the handler gone, one would end the process, which the runner reports as a success.)
TEST_F(ConsoleTest, ASecondControlRouteWhileTheFirstLivesFailsAndTheFirstKeepsItsPlace) {
  RecordingSink first;
  RecordingSink second;
  {
    const ControlRoute route(first);
    // The second attempt checks the failure itself, the third that a failed constructor did not
    // free the place on its way out.
    for (const char* attempt : {"a second", "a third, after the second failed"}) {
      SCOPED_TRACE(attempt);
      try {
        const ControlRoute again(second);
        ADD_FAILURE() << "made while the first lives";
      } catch (const std::logic_error& e) {
        EXPECT_NE(std::string_view(e.what()).find("ControlRoute"), std::string_view::npos) << e.what();
      }
    }
  }
  // The block's end has destroyed `route`; only then may another be made.
  EXPECT_NO_THROW(ControlRoute{second}) << "free again once the first is gone";
}

// The same event is raised in three phases. It is handled in all of them, so the process lives on,
// but it becomes a key only between StartInput and StopInput and is otherwise swallowed.
TEST_F(ConsoleTest, CtrlCIsTheKeyCtrlCWhileKeysAreRead) {
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  const auto raise = [] {
    Handle raised(RaiseControlEvent(CTRL_C_EVENT));
    ASSERT_TRUE(raised.Valid()) << "this system has no CtrlRoutine";
    ExpectHandled(raised);
  };
  raise();
  // `raise` has waited for the control thread to end, so the handler is done by the time the sink
  // is examined.
  EXPECT_EQ(sink.WaitFor(0), std::vector<Event>{}) << "before key reading starts";
  terminal->StartInput(std::stop_token());
  ASSERT_EQ(sink.WaitFor(1), std::vector<Event>{kWindow});
  raise();
  const std::vector<Event> expected = {kWindow, KeyEvent{"ctrl+c"}};
  EXPECT_EQ(sink.WaitFor(2), expected);
  StopInput(*terminal);
  raise();
  EXPECT_EQ(sink.WaitFor(0), expected) << "after key reading stopped";
}

// With the signal keys on, the console processes Ctrl+C in every mode of the run, as a control event for
// every program attached to it, and the event is the run's interrupt whenever it comes. There is no
// suspend on Windows: Ctrl+Z stays a key.
TEST_F(ConsoleTest, WithTheSignalKeysCtrlCIsAnInterruptAndCtrlZAKey) {
  for (const bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "keys read from CONIN$" : "keys read as records");
    if (redirected) RedirectInput();
    RecordingSink sink;
    auto terminal = OpenTerminal(sink, TerminalSetup{.signalKeys = true});
    // Processed input is 0x0001, so the expected modes are 0x0089 for records and 0x0289 for byte
    // sequences.
    EXPECT_EQ(ModeOf(conin_.Get()), (redirected ? kByteReading : kRecordReading) | ENABLE_PROCESSED_INPUT);
    const auto raise = [] {
      Handle raised(RaiseControlEvent(CTRL_C_EVENT));
      ASSERT_TRUE(raised.Valid()) << "this system has no CtrlRoutine";
      ExpectHandled(raised);
    };
    raise();
    // Without the signal keys the same event gives nothing at this point, as the test above shows.
    EXPECT_EQ(sink.WaitFor(1), std::vector<Event>{InterruptEvent{}}) << "before key reading starts";
    terminal->StartInput(std::stop_token());
    ASSERT_EQ(sink.WaitFor(2), (std::vector<Event>{InterruptEvent{}, kWindow}));
    raise();
    // Ctrl+Z is typed in the form that suits the way of reading: the bare character 0x1a, or a
    // record with key code and Ctrl state. `raise` has waited for the handler, so the interrupt is
    // in the sink before the key is typed and their order is certain.
    Inject(redirected ? Typed(L"\x1a") : std::vector<INPUT_RECORD>{Key(true, 'Z', 0x1a, LEFT_CTRL_PRESSED)});
    const std::vector<Event> expected = {InterruptEvent{}, kWindow, InterruptEvent{}, KeyEvent{"ctrl+z"}};
    EXPECT_EQ(sink.WaitFor(expected.size()), expected);
    StopInput(*terminal);
    terminal->Restore();
    EXPECT_EQ(ModeOf(conin_.Get()), inputMode_);
  }
}

TEST_F(ConsoleTest, ClosingTheWindowQuitsAndWaitsForTheConsoleToBeGivenBack) {
  RecordingSink sink;
  auto terminal = OpenTerminal(sink);
  Handle raised(RaiseControlEvent(CTRL_CLOSE_EVENT));
  ASSERT_TRUE(raised.Valid()) << "this system has no CtrlRoutine";
  EXPECT_EQ(sink.WaitFor(1), std::vector<Event>{QuitEvent{}});
  // A wait of 0 ms only asks whether the thread still runs. Windows ends the process once a close
  // handler returns, so a handler that returned now would leave no time to restore the console.
  EXPECT_EQ(::WaitForSingleObject(raised.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the handler holds the process until the console is given back";
  terminal->Restore();
  EXPECT_EQ(::WaitForSingleObject(raised.Get(), 10'000), WAIT_OBJECT_0);
  EXPECT_EQ(ModeOf(conin_.Get()), inputMode_);
}

// Key throws on the reader's own thread, where an exception that got away would end the process.
// The reader has to turn it into a Fail event that carries the exception's text.
TEST_F(ConsoleTest, WhatEscapesTheSinkOnTheKeyReaderEndsTheRunAsAPanic) {
  for (const bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "keys read from CONIN$" : "keys read as records");
    if (redirected) RedirectInput();
    ExhaustedSink sink;
    auto terminal = OpenTerminal(sink);
    terminal->StartInput(std::stop_token());
    ASSERT_EQ(sink.recorded.WaitFor(1), std::vector<Event>{kWindow});
    Inject(Typed(L"q"));
    const std::vector<Event> expected = {kWindow, kOutOfMemory};
    EXPECT_EQ(sink.recorded.WaitFor(expected.size()), expected);
    // A reader that had carried on would throw on this key too and add a second failure.
    Inject(Typed(L"s"));
    StopInput(*terminal);
    EXPECT_EQ(sink.recorded.WaitFor(0), expected) << "the reader ended with the failure";
  }
}

TEST_F(ConsoleTest, WhatEscapesTheSinkInTheControlRoutineEndsTheRunAsAPanic) {
  struct Case {
    std::string_view name;
    DWORD event;
  };
  // The rows reach three different methods of the sink: Interrupt, Key and Quit. Ctrl+C gives a
  // key only while keys are read, which is why input is started for all of them.
  const std::vector<Case> cases = {
      {"Ctrl+Break", CTRL_BREAK_EVENT},
      {"Ctrl+C while keys are read", CTRL_C_EVENT},
      {"closing the window", CTRL_CLOSE_EVENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExhaustedSink sink;
    auto terminal = OpenTerminal(sink);
    terminal->StartInput(std::stop_token());
    ASSERT_EQ(sink.recorded.WaitFor(1), std::vector<Event>{kWindow});
    Handle raised(RaiseControlEvent(c.event));
    ASSERT_TRUE(raised.Valid()) << "this system has no CtrlRoutine";
    const std::vector<Event> expected = {kWindow, kOutOfMemory};
    // The failure is awaited before the thread is, because the close event's thread does not end
    // until Restore has run.
    EXPECT_EQ(sink.recorded.WaitFor(expected.size()), expected);
    StopInput(*terminal);
    terminal->Restore();  // lets the close event's handler return
    ExpectHandled(raised);
  }
}

}  // namespace
}  // namespace ui::windows
