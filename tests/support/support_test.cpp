/*
 * Tests the emulated screen on hand-written escape sequences, then the pseudo-terminal process on
 * small shell scripts. Most process tests follow one path: start a script, read until a marker
 * shows that it has reached a known point, act on it, then wait for its end and compare output or
 * status. The markers matter, because without them a signal or a resize could arrive before the
 * script is ready for it.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/screen.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// An upper bound for a hung child, not a delay: waits return as soon as their condition holds.
constexpr auto kPatience = 5s;

// Copies the needle into the closure, so the predicate may outlive the argument it was made from.
auto Contains(std::string_view needle) {
  return [needle = std::string(needle)](std::string_view output) { return output.find(needle) != std::string_view::npos; };
}

PtyProcess::Options Shell(std::string script) { return {.argv = {"/bin/sh", "-c", std::move(script)}}; }

TEST(ScreenTest, ReadsTextColoursAndAttributes) {
  Screen screen(20, 4);
  // On row 0 "plain " fills columns 0-5, "blue" 6-9, a space 10 and "BR" 11-12. On row 1 `y` keeps
  // foreground 188, because the second sequence sets only the background. The three spaces after
  // it carry that background too, yet are trimmed from the row's text like any other blanks.
  screen.Feed("plain \x1b[94mblue\x1b[0m \x1b[1;7mBR\x1b[m\r\n\x1b[38;5;188mx\x1b[48;2;1;2;3my   \r\n");
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"plain blue BR", "xy", "", ""}));

  struct Case {
    std::string_view name;
    int row, column;
    int foreground, background;
    bool bold, reverse;
  };
  const Case cases[] = {
      {"default cell", 0, 0, -1, -1, false, false},
      {"bright blue is palette 12", 0, 6, 12, -1, false, false},
      {"reset after colour", 0, 10, -1, -1, false, false},
      {"bold reverse", 0, 11, -1, -1, true, true},
      {"256-colour index", 1, 0, 188, -1, false, false},
      {"direct background", 1, 1, 188, Screen::kDirectColor, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(screen.Foreground(c.row, c.column), c.foreground);
    EXPECT_EQ(screen.Background(c.row, c.column), c.background);
    EXPECT_EQ(screen.Bold(c.row, c.column), c.bold);
    EXPECT_EQ(screen.Reverse(c.row, c.column), c.reverse);
  }
  // Row 4 and column 20 are the first ones outside a 20x4 screen.
  EXPECT_THROW(screen.Row(4), std::out_of_range);
  EXPECT_THROW(screen.Foreground(0, 20), std::out_of_range);
}

TEST(ScreenTest, WideAndBoxDrawingCharactersReadAsPlainText) {
  Screen screen(10, 2);
  // The first two characters take two cells each, so the text covers 7 of the 10 columns; `Row`
  // must give each of them once, with no space for its right half.
  screen.Feed("\xe6\x97\xa5\xe6\x9c\xac|\xe2\x94\x80\xe2\x95\xad\r\n");
  EXPECT_EQ(screen.Row(0), "\xe6\x97\xa5\xe6\x9c\xac|\xe2\x94\x80\xe2\x95\xad");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

TEST(ScreenTest, TracksAlternateScreenCursorAndSize) {
  Screen screen(10, 3);
  screen.Feed("normal");
  EXPECT_FALSE(screen.AltScreen());
  EXPECT_TRUE(screen.CursorVisible());

  // Entering the alternate screen and `ESC[2J` both leave the cursor where "normal" ended, at
  // column 6; `ESC[H` brings it home so that "alt" starts at column 0.
  screen.Feed("\x1b[?25l\x1b[?1049h\x1b[2J\x1b[Halt");
  EXPECT_TRUE(screen.AltScreen());
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_EQ(screen.Row(0), "alt");

  screen.Feed("\x1b[?1049l\x1b[?25h");
  EXPECT_FALSE(screen.AltScreen());
  EXPECT_TRUE(screen.CursorVisible());
  // Leaving the alternate screen must bring back the text written before it was entered.
  EXPECT_EQ(screen.Row(0), "normal");

  screen.Resize(12, 5);
  EXPECT_EQ(screen.Width(), 12);
  EXPECT_EQ(screen.Height(), 5);
  EXPECT_EQ(screen.Rows().size(), 5U);
}

TEST(PtyProcessTest, ProgramOutputReachesTheScreen) {
  PtyProcess process(Shell("printf 'ok \\033[94mX\\033[0m\\n'; echo oops >&2"));
  ASSERT_TRUE(process.Wait(kPatience).has_value());
  Screen screen(80, 24);
  screen.Feed(process.Output());
  EXPECT_EQ(screen.Row(0), "ok X");
  EXPECT_EQ(screen.Foreground(0, 3), 12);
  // The terminal turns the script's `\n` into `\r\n`. Standard error keeps its bare `\n` because
  // it does not pass through the terminal.
  EXPECT_EQ(process.Output(), "ok \x1b[94mX\x1b[0m\r\n");
  EXPECT_EQ(process.Stderr(), "oops\n");
}

TEST(PtyProcessTest, ReportsHowTheChildEnded) {
  struct Case {
    std::string_view name;
    std::string script;
    ExitStatus expected;
  };
  // A child killed by a signal has `exited` false and code 0, so only `signal` tells it from a
  // clean exit.
  const Case cases[] = {
      {"success", "exit 0", {.exited = true, .code = 0}},
      {"failure code", "exit 3", {.exited = true, .code = 3}},
      {"killed by a signal", "kill -TERM $$", {.exited = false, .code = 0, .signal = SIGTERM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProcess process(Shell(c.script));
    const std::optional<ExitStatus> status = process.Wait(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->exited, c.expected.exited);
    EXPECT_EQ(status->code, c.expected.code);
    EXPECT_EQ(status->signal, c.expected.signal);
  }
  // A program that cannot be started is reported by the constructor, not as an exit status.
  EXPECT_THROW(PtyProcess({.argv = {"no-such-program-here"}}), std::runtime_error);
}

// A timed-out `Wait` must leave the process usable: it can still be signalled, and a second `Wait`
// collects its status.
TEST(PtyProcessTest, WaitTimesOutWhileTheChildRuns) {
  PtyProcess process(Shell("echo ready; sleep 30"));
  EXPECT_TRUE(process.ReadUntil(Contains("ready"), kPatience));
  EXPECT_FALSE(process.Wait(100ms).has_value());
  process.Signal(SIGKILL);
  const std::optional<ExitStatus> status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);
}

// Takes the third field of the stat line as the state. A missing entry makes the read fail and
// counts as not running, as does a zombie (`Z`), which is dead but not yet reaped. Fields are
// split at blanks, so the command name must contain none, as with `sh` and `sleep`.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, command, state;
  return static_cast<bool>(stat >> pid_field >> command >> state) && state != "Z";
}

TEST(PtyProcessTest, DestructorKillsTheChildAndItsProcessGroup) {
  pid_t child = 0;
  pid_t grandchild = 0;
  {
    // Without a controlling terminal the shell's exit sends no hangup, so only the group kill ends the sleeper.
    PtyProcess::Options options = Shell("sleep 30 & echo \"sleeper $!\"; wait");
    options.output = PtyProcess::Output::Pipe;
    options.controllingTerminal = false;
    PtyProcess process(options);
    // Waits for the line feed, so the number is complete before it is parsed: from "sleeper 1234"
    // the text after the first space gives 1234.
    ASSERT_TRUE(process.ReadUntil(Contains("\n"), kPatience));
    child = process.Pid();
    grandchild = static_cast<pid_t>(std::stol(process.Output().substr(process.Output().find(' ') + 1)));
    ASSERT_TRUE(Running(grandchild));
  }
  // The child must be gone as soon as the destructor returns. The sleeper is not this process's
  // own child and may take a moment to die, so it is polled for.
  EXPECT_FALSE(Running(child));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (Running(grandchild) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Running(grandchild));
}

// The script writes 28,890 bytes: 10 lines of 7, 90 of 8, 900 of 9 and 2000 of 10, each counting
// its `\r\n`. A `Wait` that did not read meanwhile would leave the script blocked on a full
// terminal and time out.
TEST(PtyProcessTest, WaitDrainsOutputLargerThanTheTerminalBuffer) {
  PtyProcess process(Shell("i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done"));
  ASSERT_TRUE(process.Wait(kPatience).has_value());
  EXPECT_TRUE(process.Output().starts_with("line0\r\nline1\r\n"));
  EXPECT_TRUE(process.Output().ends_with("line2998\r\nline2999\r\n"));
}

TEST(PtyProcessTest, ChildStartsWithDefaultSignalsAndNoStrayDescriptors) {
  // A runner that ignores or blocks signals must not pass that on to the program under test.
  struct sigaction ignore {};
  // Ignored signals and the blocked mask both survive `exec`, so the child would inherit them
  // unless they were reset before it started.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous_int {}, previous_hup {};
  sigaction(SIGINT, &ignore, &previous_int);
  sigaction(SIGHUP, &ignore, &previous_hup);
  sigset_t block_usr1, previous_mask;
  sigemptyset(&block_usr1);
  sigaddset(&block_usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &block_usr1, &previous_mask);

  PtyProcess process(Shell("grep -E '^Sig(Blk|Ign)' /proc/self/status; ls -1 /proc/self/fd"));

  // Restored before the first `ASSERT`, which returns from the test on failure and would leave the
  // runner with the altered signals.
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGHUP, &previous_hup, nullptr);

  ASSERT_TRUE(process.Wait(kPatience).has_value());
  // ls sees 0-2 and the descriptor it opened to list the directory.
  EXPECT_EQ(process.Output(), "SigBlk:\t0000000000000000\r\nSigIgn:\t0000000000000000\r\n0\r\n1\r\n2\r\n3\r\n");
}

TEST(PtyProcessTest, TerminalStartsAtItsSizeAndResizeSignalsTheChild) {
  // `stty size` prints rows before columns, so 90x20 reads "20 90". The shell runs a trap only
  // once its foreground command has ended; the short sleeps keep that delay small.
  PtyProcess::Options options = Shell("trap 'stty size; exit 0' WINCH; stty size; while :; do sleep 0.05; done");
  options.columns = 90;
  options.rows = 20;
  PtyProcess process(options);
  ASSERT_TRUE(process.ReadUntil(Contains("20 90\r\n"), kPatience));
  process.Resize(100, 30);
  EXPECT_TRUE(process.ReadUntil(Contains("30 100\r\n"), kPatience));
  const std::optional<ExitStatus> status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
}

TEST(PtyProcessTest, KeysTypedOnTheTerminalReachTheChild) {
  PtyProcess process(Shell("read line; echo \"got $line\""));
  process.Write("hello\r");
  ASSERT_TRUE(process.Wait(kPatience).has_value());
  // The first line is the terminal's echo of the keys, the second the script's answer. The typed
  // `\r` reaches `read` as a line feed, which completes the line.
  EXPECT_EQ(process.Output(), "hello\r\ngot hello\r\n");
}

TEST(PtyProcessTest, TerminalSettingsCanBeComparedAfterTheChildChangesThem) {
  // `read go` holds the script back until the `\r` below, so `before` is taken while the settings
  // are still unchanged.
  PtyProcess process(Shell("read go; stty raw -echo"));
  const termios before = process.TerminalAttributes();
  EXPECT_TRUE(SameTerminalState(before, before));
  process.Write("\r");
  ASSERT_TRUE(process.Wait(kPatience).has_value());
  const termios after = process.TerminalAttributes();
  EXPECT_FALSE(SameTerminalState(before, after));
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON), 0U);
}

TEST(PtyProcessTest, PipesForStandardStreamsWhileTheTerminalStaysReachable) {
  PtyProcess::Options options =
      Shell("test -t 0 || echo stdin-is-no-tty; test -t 1 || echo stdout-is-no-tty; echo on-tty >/dev/tty; cat");
  options.input = PtyProcess::Input::Pipe;
  options.output = PtyProcess::Output::Pipe;
  PtyProcess process(options);
  process.WriteInput("piped\n");
  // `cat` runs until end of input; without this the script would not finish and `Wait` would time
  // out.
  process.CloseInput();
  ASSERT_TRUE(process.Wait(kPatience).has_value());
  EXPECT_EQ(process.Output(), "stdin-is-no-tty\nstdout-is-no-tty\npiped\n");
  // Only the text sent to `/dev/tty` passes through the terminal and gains a `\r`; the piped
  // output keeps bare line feeds.
  EXPECT_EQ(process.TerminalOutput(), "on-tty\r\n");
}

TEST(PtyProcessTest, WithoutControllingTerminalDevTtyCannotBeOpened) {
  struct Case {
    std::string_view name;
    bool controlling;
    int expected_code;
  };
  const Case cases[] = {{"controlling terminal", true, 0}, {"no controlling terminal", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed redirection on `exec` ends the shell itself, so the exit code tells whether
    // `/dev/tty` could be opened.
    PtyProcess::Options options = Shell("exec 3</dev/tty");
    options.input = PtyProcess::Input::DevNull;
    options.output = PtyProcess::Output::Pipe;
    options.controllingTerminal = c.controlling;
    PtyProcess process(options);
    const std::optional<ExitStatus> status = process.Wait(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, c.expected_code);
  }
}

// Closing the master side hangs up the terminal, and the shell, which has no trap for `SIGHUP`,
// dies of it. Writing afterwards is a usage error and throws.
TEST(PtyProcessTest, ClosingTheTerminalHangsUpTheChild) {
  PtyProcess process(Shell("echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(process.ReadUntil(Contains("ready"), kPatience));
  process.CloseMaster();
  const std::optional<ExitStatus> status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGHUP);
  EXPECT_THROW(process.Write("x"), std::logic_error);
}

TEST(PtyProcessTest, PeakResidentMemoryIsTheChildsOwn) {
  // `read answer` keeps the script alive while its peak is read. The check inside is an `EXPECT`
  // because `ASSERT` cannot be used in a function that returns a value.
  const auto peak_after_ready = [](const std::string& script) {
    PtyProcess process(Shell(script + "; echo ready; read answer"));
    EXPECT_TRUE(process.ReadUntil(Contains("ready"), kPatience));
    return process.PeakResidentKiB();
  };
  const long small = peak_after_ready("true");
  // `tr` replaces the zero bytes because a shell variable cannot hold them. 30,000,000 bytes are
  // about 29,297 KiB, which leaves some room above the 25,000 KiB demanded below.
  const long large = peak_after_ready("big=$(head -c 30000000 /dev/zero | tr '\\0' a)");
  EXPECT_GT(small, 0);
  EXPECT_GT(large, small + 25'000);
}

}  // namespace
}  // namespace testsupport
