// The real dashboard in a pseudo-terminal under faults: signals, crashes, a terminal that goes away, stops
// reading or was never there, job-control stops, standard streams that are not terminals, storms of size
// changes, sizes too small to draw in and pastes of a megabyte. Whatever happens, the run keeps working or ends cleanly, and the terminal is
// given back as it was: same settings, normal screen, cursor shown.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/dashboard_session.h"
#include "tests/support/pty.h"
#include "tests/support/screen.h"
#include "tests/support/session.h"
#include "ui/runner/painter.h"
#include "ui/text/width.h"

namespace {

using namespace std::chrono_literals;
using testsupport::PristineTerminal;
using testsupport::PtyProcess;
using testsupport::Screen;

// Generous: a loaded machine or a sanitizer build is slow, a broken run is stuck for good.
constexpr auto kPatience = 20s;
const std::string kHandBack = ui::HandBackSequence(true);
const std::string kTakeover = ui::TakeoverSequence(true);
constexpr std::string_view kInterruptedLine = "Error: program was killed: program was interrupted";
constexpr std::string_view kHeaderStart = " KALDOREX v1.2 | BTC/USDT | PnL: ";
// The footer as the screen shows it: the key letters are reverse-video cells, the stamp is the clock's.
constexpr std::string_view kFooterStart = "  Q  Quit |  V  Theme |  S  Algo-Signal | ";
constexpr std::size_t kStampCells = 12;  // 15:04:05.000
#ifdef KALDOREX_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

using Dashboard = testsupport::DashboardSession;

bool IsChartRow(const std::string& row) {
  static const std::regex label(R"(^ *-?[0-9]+(\.[0-9]+)? [┤┼])");
  return std::regex_search(row, label);
}

// `text` cut to `columns` cells (ASCII only) with trailing blanks trimmed, as Screen::Row reads it.
std::string Shown(std::string_view text, int columns) {
  std::string shown(text.substr(0, static_cast<std::size_t>(columns)));
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

bool ShowsFooter(const std::string& row, int columns) {
  if (static_cast<std::size_t>(columns) <= kFooterStart.size()) return row == Shown(kFooterStart, columns);
  static const std::regex stamp(R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3})");
  const std::string shownStamp = row.substr(std::min(row.size(), kFooterStart.size()));
  const std::size_t stampCells = std::min(kStampCells, static_cast<std::size_t>(columns) - kFooterStart.size());
  return row.starts_with(kFooterStart) && shownStamp.size() == stampCells &&
         (stampCells < kStampCells || std::regex_match(shownStamp, stamp));
}

bool ShowsHeader(const std::string& row, int columns) {
  if (static_cast<std::size_t>(columns) <= kHeaderStart.size()) return row == Shown(kHeaderStart, columns);
  static const std::regex header(R"( KALDOREX v1\.2 \| BTC/USDT \| PnL: -?[0-9]+\.[0-9]{2} \| LOGIC: IDLE)");
  return row.starts_with(kHeaderStart) && (columns < 80 || std::regex_match(row, header));
}

// Keeps the dashboard repainting its whole screen, at alternating widths, for a while: far more bytes
// than a terminal's buffer holds, so one that is not read is full afterwards.
void FillTerminal(PtyProcess& process) {
  for (int i = 0; i < 12; ++i) {
    process.Resize(400 - i % 2, 150);
    std::this_thread::sleep_for(40ms);
  }
}

// What is wrong with the dashboard's screen on a terminal of `columns` x `rows` (at least 12 x 8, where a
// screen with the analysis off always fits); empty when nothing is. The chart's Height is rows / 2 - 3, and
// its rows number Height to Height + 2 once the prices differ (the ends round either way).
std::string LayoutProblems(const Screen& screen, int columns, int rows) {
  const int chartHeight = rows / 2 - 3;
  if (!ShowsHeader(screen.Row(0), columns)) return "no header on the top row";
  if (!screen.Row(1).empty()) return "row 1 is not empty";
  int chartRows = 0;
  while (2 + chartRows < rows && IsChartRow(screen.Row(2 + chartRows))) ++chartRows;
  if (chartHeight > 0 && (chartRows < chartHeight || chartRows > chartHeight + 2)) {
    return std::to_string(chartRows) + " chart rows for a height of " + std::to_string(chartHeight);
  }
  if (chartHeight <= 0 && chartRows < 1) return "no chart rows";
  const int footer = chartRows + 3;
  if (footer >= rows) return "the screen does not fit";
  if (!screen.Row(chartRows + 2).empty()) return "no empty row above the footer";
  if (!ShowsFooter(screen.Row(footer), columns)) return "no footer below the chart";
  for (int row = footer + 1; row < rows; ++row) {
    if (!screen.Row(row).empty()) return "row " + std::to_string(row) + " below the footer is not empty";
  }
  if (screen.CursorRow() != footer || screen.CursorColumn() != 0) return "the cursor is not at the footer's start";
  return {};
}

// The lines of the last paint before the hand-back that are wider than `columns` cells.
std::vector<std::string> LinesWiderThan(std::string_view output, int columns) {
  const std::size_t handBack = output.rfind(kHandBack);
  const std::size_t home = output.rfind("\x1b[H", handBack);
  if (handBack == std::string_view::npos || home == std::string_view::npos) return {"no paint before the hand-back"};
  std::string_view paint = output.substr(home, handBack - home);
  std::vector<std::string> wide;
  while (!paint.empty()) {
    const std::size_t end = std::min(paint.find('\n'), paint.size());
    const std::string_view line = paint.substr(0, end);
    if (ui::CellWidth(line) > static_cast<std::size_t>(columns)) wide.emplace_back(line);
    paint.remove_prefix(std::min(end + 1, paint.size()));
  }
  return wide;
}

bool ShowsDashboard(const Screen& screen) { return LayoutProblems(screen, screen.Width(), screen.Height()).empty(); }

// The run has ended with `code`, printed `printed` after the hand-back and nothing else, and left the
// terminal as it found it.
void ExpectGivenBack(testsupport::TerminalSession& dashboard, const termios& pristine, int code,
                     std::string_view printed) {
  const auto status = dashboard.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, code);
  const std::string& output = dashboard.Process().Output();
  EXPECT_TRUE(EndsWith(output, kHandBack + std::string(printed)))
      << output.substr(output.size() - std::min<std::size_t>(output.size(), 200));
  EXPECT_TRUE(testsupport::SameTerminalState(dashboard.Process().TerminalAttributes(), pristine));
  const Screen& screen = dashboard.View();
  EXPECT_FALSE(screen.AltScreen());
  EXPECT_TRUE(screen.CursorVisible());
  // The normal screen was blank before the run: nothing of the dashboard leaks onto it.
  for (int row = 0; row < screen.Height(); ++row) {
    EXPECT_EQ(screen.Row(row), row == 0 ? Shown(printed, screen.Width()) : "") << "row " << row;
  }
}

TEST(Faults, EndingsGiveTheTerminalBack) {
  struct Case {
    std::string_view name;
    std::function<void(Dashboard&)> end;
    int code;
    std::string_view printed;
  };
  const Case cases[] = {
      {"q", [](Dashboard& d) { d.Process().Write("q"); }, 0, ""},
      {"a lone Esc", [](Dashboard& d) { d.Process().Write("\x1b"); }, 0, ""},
      {"q and s typed in one write: the q quits", [](Dashboard& d) { d.Process().Write("qs"); }, 0, ""},
      {"SIGTERM", [](Dashboard& d) { d.Process().Signal(SIGTERM); }, 0, ""},
      {"SIGHUP", [](Dashboard& d) { d.Process().Signal(SIGHUP); }, 0, ""},
      {"SIGINT", [](Dashboard& d) { d.Process().Signal(SIGINT); }, 1, kInterruptedLine},
      {"SIGQUIT interrupts like SIGINT", [](Dashboard& d) { d.Process().Signal(SIGQUIT); }, 1, kInterruptedLine},
      {"SIGPIPE is ignored",
       [](Dashboard& d) {
         d.Process().Signal(SIGPIPE);
         const std::string stamp = d.View().Row(d.View().CursorRow());
         const auto ticked = [&](const Screen& s) { return ShowsDashboard(s) && s.Row(s.CursorRow()) != stamp; };
         EXPECT_TRUE(d.WaitFor(ticked, kPatience)) << "the clock moves on\n" << d.Dump();
         d.Process().Write("q");
       },
       0, ""},
  };
  const termios pristine = PristineTerminal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dashboard dashboard;
    ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
    c.end(dashboard);
    ExpectGivenBack(dashboard, pristine, c.code, c.printed);
  }
}

// A terminal that stops reading (a frozen emulator, a stalled link) fills up and then takes nothing. Asked
// to end, the dashboard still ends at once with its usual status and the terminal's settings restored;
// what it could not write is given up.
TEST(Faults, TerminalThatStopsReadingDoesNotHoldTheEnding) {
  // Ending waits for the terminal about half a second; a run held by its terminal never ends.
  constexpr auto kPromptly = 2s;
  struct Case {
    std::string_view name;
    std::function<void(Dashboard&)> end;
    int code;
  };
  const Case cases[] = {
      {"SIGTERM", [](Dashboard& d) { d.Process().Signal(SIGTERM); }, 0},
      {"SIGINT", [](Dashboard& d) { d.Process().Signal(SIGINT); }, 1},
      {"SIGHUP", [](Dashboard& d) { d.Process().Signal(SIGHUP); }, 0},
      {"q", [](Dashboard& d) { d.Process().Write("q"); }, 0},
  };
  const termios pristine = PristineTerminal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dashboard dashboard({.columns = 400, .rows = 150});
    ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
    dashboard.Process().PauseReading(true);
    FillTerminal(dashboard.Process());
    c.end(dashboard);
    const auto status = dashboard.Process().Wait(kPromptly);
    ASSERT_TRUE(status.has_value()) << "still running " << kPromptly.count() << " s after being asked to end";
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, c.code);
    EXPECT_TRUE(testsupport::SameTerminalState(dashboard.Process().TerminalAttributes(), pristine));
  }
}

// A terminal that reads again while the ending waits for it gets the rest of the last paint and the
// hand-back, and is left exactly as it was.
TEST(Faults, TerminalThatReadsAgainDuringTheEndingIsGivenBackWhole) {
  const termios pristine = PristineTerminal();
  Dashboard dashboard({.columns = 400, .rows = 150});
  ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
  dashboard.Process().PauseReading(true);
  FillTerminal(dashboard.Process());
  dashboard.Process().Signal(SIGTERM);
  std::this_thread::sleep_for(100ms);
  dashboard.Process().PauseReading(false);
  ExpectGivenBack(dashboard, pristine, 0, "");
}

// The pid of the job that job_shell started; -1 before it said.
pid_t JobOf(testsupport::TerminalSession& shell) {
  const std::string said = shell.Process().Stderr();
  return said.starts_with("job ") ? std::stoi(said.substr(4)) : -1;
}

// Waits until job_shell has seen its job stop `stops` times in all.
bool WaitForStops(testsupport::TerminalSession& shell, int stops, std::chrono::milliseconds patience) {
  const auto stopped = [&](const Screen&) {
    const std::string said = shell.Process().Stderr();
    int seen = 0;
    for (std::size_t at = said.find("stopped "); at != std::string::npos; at = said.find("stopped ", at + 1)) ++seen;
    return seen >= stops;
  };
  return shell.WaitFor(stopped, patience);
}

// The terminal as a stop leaves it: its own settings, the normal screen, the cursor shown.
void ExpectGivenBackForAStop(testsupport::TerminalSession& shell, const termios& pristine) {
  // Whatever was on its way has arrived: the screen stays as the stop left it.
  shell.WaitFor([](const Screen&) { return false; }, 200ms);
  EXPECT_TRUE(testsupport::SameTerminalState(shell.Process().TerminalAttributes(), pristine));
  EXPECT_FALSE(shell.View().AltScreen());
  EXPECT_TRUE(shell.View().CursorVisible());
  EXPECT_TRUE(EndsWith(shell.Process().Output(), kHandBack));
}

// Continues the stopped job as "fg" does; it takes the terminal over again and repaints the whole screen.
void ContinueAndExpectTakenOver(testsupport::TerminalSession& shell) {
  const std::size_t beforeContinuing = shell.Process().Output().size();
  shell.Process().Signal(SIGUSR1);  // fg
  const auto takenOver = [&](const Screen& s) { return s.AltScreen() && !s.CursorVisible() && ShowsDashboard(s); };
  ASSERT_TRUE(shell.WaitFor(takenOver, kPatience)) << shell.Dump();
  EXPECT_NE(shell.Process().Output().find(kTakeover, beforeContinuing), std::string::npos);
  EXPECT_EQ(shell.Process().TerminalAttributes().c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again";
}

// Stopped by job control (kill -TSTP, as a shell's suspend sends it), the dashboard gives the terminal back
// and stops; brought back to the foreground and continued, it takes the terminal over again, repaints
// the whole screen and answers keys. A second stop and continue go as the first.
TEST(Faults, JobControlStopGivesTheTerminalBackAndContinuingTakesItOver) {
  const termios pristine = PristineTerminal();
  testsupport::TerminalSession shell({.argv = {JOB_SHELL, KALDOREX_BINARY}});
  ASSERT_TRUE(shell.WaitFor(ShowsDashboard, kPatience)) << shell.Dump();
  const pid_t job = JobOf(shell);
  ASSERT_GT(job, 0) << shell.Process().Stderr();

  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    ::kill(job, SIGTSTP);
    ASSERT_TRUE(WaitForStops(shell, stop, kPatience)) << shell.Process().Stderr();
    EXPECT_NE(shell.Process().Stderr().find("stopped " + std::to_string(SIGTSTP)), std::string::npos);
    ExpectGivenBackForAStop(shell, pristine);
    ContinueAndExpectTakenOver(shell);
    if (HasFatalFailure()) return;
  }
  shell.Process().Write("s");
  const auto analysing = [](const Screen& s) {
    for (int row = 0; row < s.Height(); ++row) {
      if (s.Row(row) == " [ REAL-TIME MOMENTUM ANALYSIS ]") return true;
    }
    return false;
  };
  EXPECT_TRUE(shell.WaitFor(analysing, kPatience)) << shell.Dump();
  shell.Process().Write("q");
  ExpectGivenBack(shell, pristine, 0, "");
}

// The window changes size while the dashboard is stopped, when only the shell hears of it: continued, the
// dashboard lays its screen out for the new size.
TEST(Faults, ResizeWhileStoppedIsSeenOnContinuing) {
  constexpr int kColumns = 100;
  constexpr int kRows = 30;
  const termios pristine = PristineTerminal();
  testsupport::TerminalSession shell({.argv = {JOB_SHELL, KALDOREX_BINARY}});
  ASSERT_TRUE(shell.WaitFor(ShowsDashboard, kPatience)) << shell.Dump();
  const pid_t job = JobOf(shell);
  ASSERT_GT(job, 0) << shell.Process().Stderr();
  ::kill(job, SIGTSTP);
  ASSERT_TRUE(WaitForStops(shell, 1, kPatience)) << shell.Process().Stderr();
  shell.Resize(kColumns, kRows);
  ContinueAndExpectTakenOver(shell);
  EXPECT_EQ(LayoutProblems(shell.View(), kColumns, kRows), "") << shell.Dump();
  shell.Process().Write("q");
  ExpectGivenBack(shell, pristine, 0, "");
}

// A terminal that stops reading holds up neither a stop nor the end after it: SIGTSTP still stops the
// dashboard within about half a second, with the terminal's settings given back, and once continued it
// still ends at once on SIGTERM.
TEST(Faults, StopOnATerminalThatStopsReading) {
  // A stop or an ending waits for the terminal about half a second; one held by its terminal never ends.
  constexpr auto kPromptly = 2s;
  const termios pristine = PristineTerminal();
  testsupport::TerminalSession shell({.argv = {JOB_SHELL, KALDOREX_BINARY}, .columns = 400, .rows = 150});
  ASSERT_TRUE(shell.WaitFor(ShowsDashboard, kPatience)) << shell.Dump();
  const pid_t job = JobOf(shell);
  ASSERT_GT(job, 0) << shell.Process().Stderr();
  shell.Process().PauseReading(true);
  FillTerminal(shell.Process());

  ::kill(job, SIGTSTP);
  ASSERT_TRUE(WaitForStops(shell, 1, kPromptly)) << "not stopped " << kPromptly.count() << " s after SIGTSTP";
  EXPECT_TRUE(testsupport::SameTerminalState(shell.Process().TerminalAttributes(), pristine));

  shell.Process().Signal(SIGUSR1);  // fg
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((shell.Process().TerminalAttributes().c_lflag & ICANON) != 0 && std::chrono::steady_clock::now() < deadline) {
    shell.Process().ReadFor(10ms);
  }
  ASSERT_EQ(shell.Process().TerminalAttributes().c_lflag & ICANON, 0u) << "continued and raw again";
  ::kill(job, SIGTERM);
  const auto status = shell.Process().Wait(kPromptly);
  ASSERT_TRUE(status.has_value()) << "still running " << kPromptly.count() << " s after SIGTERM";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(testsupport::SameTerminalState(shell.Process().TerminalAttributes(), pristine));
}

// A crash or a deadly signal gives the terminal back first, then the process dies by that same signal, so
// a shell, a core dump and a debugger still see it.
TEST(Faults, DeadlySignalsGiveTheTerminalBackBeforeTheProcessDies) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers own some of these signals";
  const testsupport::NoCoreFiles noCoreFiles;  // from the deaths below
  const termios pristine = PristineTerminal();
  for (const int signo : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                          SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(::strsignal(signo));
    Dashboard dashboard;
    ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
    dashboard.Process().Signal(signo);
    const auto status = dashboard.Wait(kPatience);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, signo);
    EXPECT_TRUE(EndsWith(dashboard.Process().Output(), kHandBack));
    EXPECT_TRUE(testsupport::SameTerminalState(dashboard.Process().TerminalAttributes(), pristine));
    EXPECT_FALSE(dashboard.View().AltScreen());
    EXPECT_TRUE(dashboard.View().CursorVisible());
  }
}

// The reader end of standard output closing under the run makes every later write fail with EPIPE; the
// dashboard goes on, keys still reach it from its terminal, and it ends cleanly.
TEST(Faults, BrokenOutputPipeKeepsTheRunAlive) {
  const termios pristine = PristineTerminal();
  PtyProcess process({.argv = {"bash", "-c", R"("$0" | true; exit "${PIPESTATUS[0]}")", KALDOREX_BINARY}});
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((process.TerminalAttributes().c_lflag & ICANON) != 0 && std::chrono::steady_clock::now() < deadline) {
    process.ReadFor(10ms);
  }
  // Long enough for several ticks and paints into the broken pipe.
  process.ReadFor(500ms);
  EXPECT_FALSE(process.Wait(0ms).has_value()) << "ended with its output pipe";
  process.Write("q");
  const auto status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(testsupport::SameTerminalState(process.TerminalAttributes(), pristine));
}

TEST(Faults, TerminalGoingAwayEndsTheRunAtOnce) {
  Dashboard dashboard;
  ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
  dashboard.Process().CloseMaster();
  // Hanging or spinning on a dead terminal would never end; ending takes a few milliseconds.
  const auto status = dashboard.Wait(2s);
  ASSERT_TRUE(status.has_value()) << "still running after its terminal went away";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

// Standard output a pipe, standard input not a terminal: keys come from the controlling terminal, the
// screens go down the pipe uncut (no size is known), and "q" ends the run.
TEST(Faults, OutputPipeAndInputNotATerminal) {
  const termios pristine = PristineTerminal();
  PtyProcess process(
      {.argv = {KALDOREX_BINARY}, .input = PtyProcess::Input::DevNull, .output = PtyProcess::Output::Pipe});
  ASSERT_TRUE(process.ReadUntil(
      [](std::string_view output) { return output.find(" Algo-Signal | ") != std::string_view::npos; },
      kPatience))
      << "the dashboard is painted down the pipe";
  process.Write("q");
  const auto status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  const std::string& output = process.Output();
  EXPECT_TRUE(output.starts_with(kTakeover));
  EXPECT_TRUE(EndsWith(output, kHandBack));
  EXPECT_EQ(process.TerminalOutput(), "") << "nothing is written to the terminal itself";
  EXPECT_TRUE(testsupport::SameTerminalState(process.TerminalAttributes(), pristine));
}

// What a file holds now; empty when it cannot be read.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Standard output a pipe or a file, which the dashboard makes non-blocking while it runs: after a clean
// end, an end with the error line and a crash alike, it has exactly the flags it had before, or the next
// writer in the user's pipeline would get "Resource temporarily unavailable". A shell around the dashboard
// reads the flags of the open file they share before and after.
TEST(Faults, OutputThatIsNotATerminalGetsItsFlagsBack) {
  struct Case {
    std::string_view name;
    bool toFile;  // otherwise a pipe
    int signo;    // 0: typing q
    int status;   // the dashboard's, as the shell reports it
  };
  const Case cases[] = {
      {"a pipe, q", false, 0, 0},
      {"a pipe, SIGINT: the error line written after the run", false, SIGINT, 1},
      {"a pipe, a crash", false, SIGSEGV, 128 + SIGSEGV},
      {"a file, q", true, 0, 0},
      {"a file, a crash", true, SIGSEGV, 128 + SIGSEGV},
  };
  // The dashboard runs in the background of the shell, its input then /dev/null: keys come from the terminal.
  constexpr std::string_view kShell = R"(
    if [ -n "$1" ]; then exec >"$1"; fi
    flags() { grep '^flags:' "/proc/$$/fdinfo/1" >&2; }
    flags
    "$0" &
    echo "job $!" >&2
    wait "$!"
    echo "status $?" >&2
    flags)";
  const testsupport::NoCoreFiles noCoreFiles;  // from the crashes
  const std::string file = ::testing::TempDir() + "kaldorex_output_" + std::to_string(::getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (kSanitized && c.signo == SIGSEGV) continue;  // the sanitizers own it
    std::remove(file.c_str());
    PtyProcess process({.argv = {"bash", "-c", std::string(kShell), KALDOREX_BINARY, c.toFile ? file : ""},
                        .output = c.toFile ? PtyProcess::Output::Pty : PtyProcess::Output::Pipe});
    const auto painted = [&] {
      return (c.toFile ? FileText(file) : process.Output()).find(" Algo-Signal | ") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!painted() && std::chrono::steady_clock::now() < deadline) process.ReadFor(10ms);
    ASSERT_TRUE(painted()) << process.Stderr();
    const std::string started = process.Stderr();
    const std::size_t jobAt = started.find("job ");
    ASSERT_NE(jobAt, std::string::npos) << started;
    const pid_t job = std::stoi(started.substr(jobAt + 4));

    if (c.signo == 0) {
      process.Write("q");
    } else {
      ::kill(job, c.signo);
    }
    const auto status = process.Wait(kPatience);
    ASSERT_TRUE(status.has_value()) << "still running";
    const std::string said = process.Stderr();
    EXPECT_NE(said.find("status " + std::to_string(c.status) + "\n"), std::string::npos) << said;
    static const std::regex flagsLine(R"(flags:\s*([0-7]+))");
    std::vector<std::string> flags;
    for (auto it = std::sregex_iterator(said.begin(), said.end(), flagsLine); it != std::sregex_iterator(); ++it) {
      flags.push_back((*it)[1]);
    }
    ASSERT_EQ(flags.size(), 2u) << said;
    EXPECT_EQ(std::stoi(flags[0], nullptr, 8) & O_NONBLOCK, 0) << "blocking before the run";
    EXPECT_EQ(flags[1], flags[0]) << "octal flags after the run, and before it";
  }
  std::remove(file.c_str());
}

// A line of /proc/<pid>/`file` that begins with `key`, without the key; empty when there is none.
std::string ProcLine(pid_t pid, const std::string& file, std::string_view key) {
  std::ifstream lines("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key)) return line.substr(key.size());
  }
  return "";
}

// The octal flags of the open file behind descriptor `fd` of `pid`, as /proc tells them.
int FileFlags(pid_t pid, int fd) {
  return std::stoi(ProcLine(pid, "fdinfo/" + std::to_string(fd), "flags:"), nullptr, 8);
}

// The pid that a shell said "job <pid>" of on standard error; -1 before it said.
pid_t SaidJob(PtyProcess& shell) {
  const std::string said = shell.Stderr();
  const std::size_t at = said.find("job ");
  return at == std::string::npos ? -1 : std::stoi(said.substr(at + 4));
}

// Waits for the dashboard that a shell started as a job to paint its screen; the job's pid, or -1 when it
// did not.
pid_t StartJob(PtyProcess& shell) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (shell.Output().find(" Algo-Signal | ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    shell.ReadFor(10ms);
  }
  return shell.Output().find(" Algo-Signal | ") == std::string::npos ? -1 : SaidJob(shell);
}

// Whether `pid` runs in the background of its terminal: its process group is not the terminal's
// foreground group (fields 5 and 8 of /proc/<pid>/stat, counted from 1).
bool InTheBackground(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, terminal = 0, foreground = 0;
  fields >> state >> parent >> group >> session >> terminal >> foreground;
  return fields && group != foreground;
}

// The terminal's open file is the shell's too, and its other jobs'. The dashboard makes only an open file of
// its own non-blocking, so the shared one keeps its flags while the run lasts and after a SIGKILL, which
// leaves nothing a chance to put flags back (the next program to write much to the terminal would get
// "Resource temporarily unavailable").
TEST(Faults, ShellsTerminalKeepsItsFlagsWhileTheRunLastsAndAfterAKill) {
  constexpr std::string_view kShell = R"(
    flags() { grep '^flags:' "/proc/$$/fdinfo/1" >&2; }
    flags
    "$0" &
    echo "job $!" >&2
    wait "$!"
    echo "status $?" >&2
    flags)";
  PtyProcess shell({.argv = {"bash", "-c", std::string(kShell), KALDOREX_BINARY}});
  const pid_t job = StartJob(shell);
  ASSERT_GT(job, 0) << shell.Stderr();
  const int whileRunning = FileFlags(shell.Pid(), 1);
  ::kill(job, SIGKILL);
  const auto status = shell.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  const std::string said = shell.Stderr();
  EXPECT_NE(said.find("status " + std::to_string(128 + SIGKILL) + "\n"), std::string::npos) << said;
  static const std::regex flagsLine(R"(flags:\s*([0-7]+))");
  std::vector<int> flags;
  for (auto it = std::sregex_iterator(said.begin(), said.end(), flagsLine); it != std::sregex_iterator(); ++it) {
    flags.push_back(std::stoi((*it)[1], nullptr, 8));
  }
  ASSERT_EQ(flags.size(), 2u) << said;
  EXPECT_EQ(flags[0] & O_NONBLOCK, 0) << "blocking before the run";
  EXPECT_EQ(whileRunning, flags[0]) << "flags while the run lasts, and before it";
  EXPECT_EQ(flags[1], flags[0]) << "flags after the kill, and before the run";
}

// A key read that fails with EIO ends the run cleanly, as a terminal that went away does. A job that reads
// its terminal from the background with SIGTTIN ignored gets EIO (as a shell with job control makes one).
TEST(Faults, KeyReadFailingWithEioEndsTheRunCleanly) {
  constexpr std::string_view kShell = R"(
    set -m
    (trap '' TTIN TTOU; exec "$0") &
    echo "job $!" >&2
    wait "$!"
    echo "status $?" >&2)";
  PtyProcess shell({.argv = {"bash", "-c", std::string(kShell), KALDOREX_BINARY}});
  const pid_t job = StartJob(shell);
  ASSERT_GT(job, 0) << shell.Stderr();
  constexpr unsigned long kTtinBit = 1ul << (SIGTTIN - 1);
  ASSERT_NE(std::stoul(ProcLine(job, "status", "SigIgn:"), nullptr, 16) & kTtinBit, 0u) << "SIGTTIN ignored";
  ASSERT_TRUE(InTheBackground(job));
  shell.Write("x");  // read in the background: EIO
  const auto status = shell.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  const std::string said = shell.Stderr();
  EXPECT_NE(said.find("status 0\n"), std::string::npos) << said;
  const std::string& output = shell.Output();
  const std::string tail = output.substr(output.size() - std::min<std::size_t>(output.size(), 200));
  EXPECT_TRUE(EndsWith(output, kHandBack)) << "nothing after the hand-back, no error line: " << tail;
}

TEST(Faults, NoTerminalAtAllFailsWithTheErrorLine) {
  PtyProcess process({.argv = {KALDOREX_BINARY},
                      .input = PtyProcess::Input::DevNull,
                      .output = PtyProcess::Output::Pipe,
                      .controllingTerminal = false});
  const auto status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(process.Output(), "Error: error opening file: open /dev/tty: No such device or address");
}

// A thousand size changes in two seconds, through sizes too small to draw in and far larger than the
// screen, end on a screen laid out for the last size, and the dashboard still answers keys.
TEST(Faults, ResizeStormEndsOnAScreenLaidOutForTheLastSize) {
  constexpr int kResizes = 1000;
  constexpr int kLastColumns = 100;
  constexpr int kLastRows = 30;
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {0, 0}, {12, 8}, {500, 200}, {80, 24}, {3, 40}, {200, 2}};
  const termios pristine = PristineTerminal();
  Dashboard dashboard;
  ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
  std::mt19937 pick(2024);
  for (int i = 1; i < kResizes; ++i) {
    const auto [columns, rows] = sizes[pick() % sizes.size()];
    dashboard.Resize(columns, rows);
    dashboard.Process().ReadFor(2ms);
  }
  dashboard.Resize(kLastColumns, kLastRows);
  EXPECT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience))
      << LayoutProblems(dashboard.View(), kLastColumns, kLastRows) << "\n"
      << dashboard.Dump();
  dashboard.Process().Write("q");
  ExpectGivenBack(dashboard, pristine, 0, "");
  EXPECT_EQ(LinesWiderThan(dashboard.Process().Output(), kLastColumns), std::vector<std::string>{});
}

TEST(Faults, EverySizeGetsAWellFormedScreen) {
  struct Case {
    std::string_view name;
    int columns;
    int rows;
  };
  const Case cases[] = {
      {"the smallest screen that holds the dashboard", 12, 8},
      {"a very large terminal", 500, 200},
  };
  const termios pristine = PristineTerminal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dashboard dashboard({.columns = c.columns, .rows = c.rows});
    EXPECT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience))
        << LayoutProblems(dashboard.View(), c.columns, c.rows) << "\n"
        << dashboard.Dump();
    dashboard.Process().Write("q");
    ExpectGivenBack(dashboard, pristine, 0, "");
    EXPECT_EQ(LinesWiderThan(dashboard.Process().Output(), c.columns), std::vector<std::string>{});
  }
}

// A terminal of one cell shows the first cell of the last line, the footer's; one that reports 0 x 0 has
// no known size, so every line goes out whole and none is dropped.
TEST(Faults, TerminalsTooSmallOrWithoutASize) {
  const termios pristine = PristineTerminal();
  {
    SCOPED_TRACE("1 x 1");
    Dashboard dashboard({.columns = 1, .rows = 1});
    dashboard.WaitFor([](const Screen&) { return false; }, 500ms);
    EXPECT_TRUE(dashboard.View().AltScreen());
    EXPECT_EQ(dashboard.View().Row(0), "");
    dashboard.Process().Write("q");
    ExpectGivenBack(dashboard, pristine, 0, "");
    EXPECT_EQ(LinesWiderThan(dashboard.Process().Output(), 1), std::vector<std::string>{});
    EXPECT_TRUE(EndsWith(dashboard.Process().Output(), "\x1b[1;H" + kHandBack)) << "one line painted";
  }
  {
    SCOPED_TRACE("0 x 0, read on a wide emulator");
    Dashboard dashboard({.columns = 0, .rows = 0}, 200, 60);
    EXPECT_TRUE(dashboard.WaitFor([](const Screen& s) {
      if (!ShowsHeader(s.Row(0), s.Width())) return false;
      const int footer = s.CursorRow();
      return footer > 3 && IsChartRow(s.Row(2)) && IsChartRow(s.Row(footer - 2)) && ShowsFooter(s.Row(footer), s.Width());
    }, kPatience)) << dashboard.Dump();
    dashboard.Process().Write("q");
    ExpectGivenBack(dashboard, pristine, 0, "");
  }
}

// Text of `size` bytes as a paste brings it: letters, digits, blanks and line ends, none of them a key the
// dashboard acts on (q, s, v).
std::string PastedText(std::size_t size) {
  constexpr std::string_view kAlphabet = "abcdefghijklmnoprtuwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,\r";
  std::string text(size, ' ');
  std::mt19937 pick(7);
  for (char& ch : text) ch = kAlphabet[pick() % kAlphabet.size()];
  return text;
}

// A megabyte pasted at once arrives key by key: the dashboard takes it in bounded memory and answers the
// keys that follow; a q inside the paste quits there, as any typed q does.
TEST(Faults, PasteOfAMegabyte) {
  // Every pasted key is a message with a View of its own: a sanitized build pastes less to stay quick.
  constexpr std::size_t kPasted = kSanitized ? 256 * 1024 : 1024 * 1024;
  struct Case {
    std::string_view name;
    std::string pasted;
    std::string typedAfter;
  };
  const std::string text = PastedText(kPasted);
  const Case cases[] = {
      {"bracketed, without a q; a q typed afterwards quits", "\x1b[200~" + text + "\x1b[201~", "q"},
      {"unbracketed, quitting at the q near its end", text + "q" + text.substr(0, 64), ""},
  };
  // Without this, AddressSanitizer's quarantine of freed blocks would count as the program's memory.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const termios pristine = PristineTerminal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dashboard dashboard({.env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=1"}}});
    ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
    const long before = dashboard.Process().PeakResidentKiB();
    dashboard.Process().Write(c.pasted);
    if (!c.typedAfter.empty()) {
      EXPECT_FALSE(dashboard.Process().Wait(0ms).has_value()) << "ended without a q";
      dashboard.Process().Write(c.typedAfter);
    }
    ExpectGivenBack(dashboard, pristine, 0, "");
    EXPECT_LT(dashboard.Process().PeakResidentKiB() - before, 16 * 1024) << "KiB grown during the paste";
  }
}

}  // namespace
