// The loop end to end: ui_demo on a pseudo-terminal, from the takeover to the terminal given back.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "tests/support/pty.h"
#include "tests/support/screen.h"
#include "tests/support/session.h"
#include "ui/runner/painter.h"

namespace {

using namespace std::chrono_literals;
using testsupport::PristineTerminal;
using testsupport::PtyProcess;
using testsupport::Screen;

// Generous: a loaded machine or a sanitizer build is slow, a broken loop is stuck for good.
constexpr auto kPatience = 10s;
#ifdef KALDOREX_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
const std::string kTakeover = ui::TakeoverSequence(true);
const std::string kHandBack = ui::HandBackSequence(true);

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// ui_demo running on a terminal, and the screen its output paints.
class Demo : public testsupport::TerminalSession {
 public:
  explicit Demo(PtyProcess::Options options = {}) : TerminalSession(WithDemo(std::move(options))) {}

  /// Reads output until row `row` of the screen reads `text`.
  bool Shows(int row, std::string_view text) {
    return WaitFor([&](const Screen& screen) { return screen.Row(row) == text; }, kPatience);
  }
  /// Waits for the end of the run; the exit code, or -1 when the demo did not exit normally in time.
  int ExitCode() {
    const auto status = Wait(kPatience);
    return status && status->exited ? status->code : -1;
  }

 private:
  static PtyProcess::Options WithDemo(PtyProcess::Options options) {
    options.argv = {UI_DEMO};
    return options;
  }
};

TEST(UiEndToEnd, RunsInRawModeOnTheAlternateScreenAndGivesEverythingBack) {
  const termios pristine = PristineTerminal();
  Demo demo;
  ASSERT_TRUE(demo.Shows(2, "size 80x24")) << demo.Dump();
  ASSERT_TRUE(demo.Shows(0, "ticks 2")) << demo.Dump();
  const termios running = demo.Process().TerminalAttributes();
  EXPECT_EQ(running.c_lflag & (ISIG | ICANON | ECHO), 0u);
  EXPECT_FALSE(testsupport::SameTerminalState(running, pristine));

  demo.Process().Write("q");
  EXPECT_EQ(demo.ExitCode(), 0);
  const std::string& output = demo.Process().Output();
  EXPECT_EQ(output.substr(0, kTakeover.size()), kTakeover);
  EXPECT_TRUE(EndsWith(output, kHandBack)) << "the hand-back ends the output, with nothing after it";
  EXPECT_TRUE(testsupport::SameTerminalState(demo.Process().TerminalAttributes(), pristine));
  Screen screen(80, 24);
  screen.Feed(output);
  EXPECT_FALSE(screen.AltScreen());
  EXPECT_TRUE(screen.CursorVisible());
}

TEST(UiEndToEnd, KeysArriveByName) {
  struct Case {
    std::string_view name;
    std::string typed;
    std::string shown;
  };
  const Case cases[] = {
      {"Ctrl+C is a key, not an interrupt", "\x03", "key ctrl+c"},
      {"Ctrl+\\ is a key, not a quit signal", "\x1c", "key ctrl+\\"},
      {"upper-case Q does not quit", "Q", "key Q"},
      // The reader waits a moment for the rest of a sequence before it takes an Esc as typed.
      {"an arrow key whose bytes arrive in two reads", "\x1b|[A", "key up"},
  };
  Demo demo;
  ASSERT_TRUE(demo.Shows(0, "ticks 1")) << demo.Dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "|" splits the typing into two writes, a few milliseconds apart.
    const std::size_t split = c.typed.find('|');
    demo.Process().Write(c.typed.substr(0, split));
    if (split != std::string::npos) {
      std::this_thread::sleep_for(5ms);
      demo.Process().Write(c.typed.substr(split + 1));
    }
    EXPECT_TRUE(demo.Shows(1, c.shown)) << demo.Dump();
  }
  EXPECT_FALSE(demo.Process().Wait(100ms).has_value()) << "still running";
  demo.Process().Write("q");
  EXPECT_EQ(demo.ExitCode(), 0);
}

// Standard output is a pipe here, so the report arrives byte for byte, without the terminal's line ends.
TEST(UiEndToEnd, PanicIsReportedAfterTheHandBack) {
  struct Case {
    std::string_view name;
    std::string key;
    std::string description;
  };
  const Case cases[] = {
      {"in Update", "!", "update failed on purpose"},
      {"in a command", "@", "command failed on purpose"},
      {"in a paint", "%", "std::bad_alloc"},
      {"on the key reader's thread", "&", "std::bad_alloc"},
  };
  const termios pristine = PristineTerminal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Demo demo({.output = PtyProcess::Output::Pipe});
    ASSERT_TRUE(demo.Shows(0, "ticks 1")) << demo.Dump();
    demo.Process().Write(c.key);
    EXPECT_EQ(demo.ExitCode(), 1);
    EXPECT_TRUE(EndsWith(demo.Process().Output(), kHandBack + "Caught panic:\n\n" + c.description +
                                                      "\n\nRestoring terminal...\n\n"
                                                      "Error: program was killed: program experienced a panic"))
        << demo.Process().Output().substr(demo.Process().Output().rfind(kHandBack));
    EXPECT_FALSE(demo.Process().Stderr().empty()) << "a stack trace goes to standard error";
    EXPECT_TRUE(testsupport::SameTerminalState(demo.Process().TerminalAttributes(), pristine));
  }
}

// The last line of defence: an exception that escapes even the failure path of one of the loop's threads
// ends the process through std::terminate, which gives the terminal back before the abort.
TEST(UiEndToEnd, TerminateGivesTheTerminalBackBeforeTheAbort) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers own the abort";
  const testsupport::NoCoreFiles noCoreFiles;  // from the abort
  const termios pristine = PristineTerminal();
  Demo demo;
  ASSERT_TRUE(demo.Shows(0, "ticks 1")) << demo.Dump();
  demo.Process().Write("^");
  const auto status = demo.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGABRT);
  EXPECT_TRUE(EndsWith(demo.Process().Output(), kHandBack));
  EXPECT_TRUE(testsupport::SameTerminalState(demo.Process().TerminalAttributes(), pristine));
  EXPECT_FALSE(demo.View().AltScreen());
  EXPECT_NE(demo.Process().Stderr().find("terminate"), std::string::npos) << demo.Process().Stderr();
}

TEST(UiEndToEnd, SizeChangesReachUpdate) {
  Demo demo;
  ASSERT_TRUE(demo.Shows(2, "size 80x24")) << demo.Dump();
  demo.Resize(100, 30);
  EXPECT_TRUE(demo.Shows(2, "size 100x30")) << demo.Dump();
  demo.Resize(60, 20);
  EXPECT_TRUE(demo.Shows(2, "size 60x20")) << demo.Dump();
  demo.Process().Write("q");
  EXPECT_EQ(demo.ExitCode(), 0);
}

// Without a terminal on standard output no size is known at start; later changes still arrive.
TEST(UiEndToEnd, OutputNotATerminalLearnsTheSizeFromChanges) {
  Demo demo({.output = PtyProcess::Output::Pipe});
  ASSERT_TRUE(demo.Shows(0, "ticks 2")) << demo.Dump();
  EXPECT_TRUE(demo.Shows(2, "size 0x0")) << demo.Dump();
  demo.Resize(90, 25);
  EXPECT_TRUE(demo.Shows(2, "size 90x25")) << demo.Dump();
  demo.Process().Write("q");
  EXPECT_EQ(demo.ExitCode(), 0);
}

TEST(UiEndToEnd, InputNotATerminalReadsKeysFromTheTerminalDevice) {
  Demo demo({.input = PtyProcess::Input::DevNull});
  ASSERT_TRUE(demo.Shows(2, "size 80x24")) << demo.Dump();
  demo.Process().Write("x");
  EXPECT_TRUE(demo.Shows(1, "key x")) << demo.Dump();
  demo.Process().Write("q");
  EXPECT_EQ(demo.ExitCode(), 0);
}

TEST(UiEndToEnd, NoTerminalAtAllFailsBeforeTouchingAnything) {
  PtyProcess process({.argv = {UI_DEMO},
                      .input = PtyProcess::Input::DevNull,
                      .output = PtyProcess::Output::Pipe,
                      .controllingTerminal = false});
  const auto status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(process.Output(), "Error: error opening file: open /dev/tty: No such device or address");
}

// Every key of a paste arrives, and the memory it takes stays small.
TEST(UiEndToEnd, LargePasteArrivesWhole) {
  constexpr std::size_t kPasted = 512 * 1024;
  // Without this, AddressSanitizer's quarantine of freed blocks would count as the program's memory.
  const char* asan = std::getenv("ASAN_OPTIONS");
  Demo demo({.env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=1"}}});
  ASSERT_TRUE(demo.Shows(2, "size 80x24")) << demo.Dump();
  const long before = demo.Process().PeakResidentKiB();
  demo.Process().Write(std::string(kPasted, 'x'));
  demo.Process().Write("y");
  ASSERT_TRUE(demo.Shows(1, "key y")) << demo.Dump();
  EXPECT_TRUE(demo.Shows(3, "keys " + std::to_string(kPasted + 1))) << demo.Dump();
  demo.Process().Write("q");
  EXPECT_EQ(demo.ExitCode(), 0);
  EXPECT_LT(demo.Process().PeakResidentKiB() - before, 16 * 1024) << "KiB grown during the paste";
}

}  // namespace
