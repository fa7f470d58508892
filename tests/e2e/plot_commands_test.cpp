// kaldorex-plot running commands on a beat (-e), in a pseudo-terminal read back through a terminal
// emulator, and printed when standard output is not a terminal; every way out checked to leave none of
// their processes running.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/plot_session.h"
#include "tests/support/processes.h"
#include "tests/support/pty.h"
#include "tests/support/screen.h"

namespace {

using namespace plot_session;
using testsupport::PidFile;
using testsupport::ProcessGone;
using testsupport::ProcessRunning;
using testsupport::Screen;

// The text lives in a static string so that the returned reference outlives the call. The next
// call overwrites it, whichever screen it is given, so a caller uses the result before asking
// again.
const std::string& LastRow(const Screen& screen) {
  static std::string row;
  row = screen.Row(screen.Height() - 1);
  return row;
}

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The foreground colours right of the chart's axis.
std::set<int> LineColours(const Screen& screen) {
  std::set<int> colours;
  // Row 0 is left out because legend text has the series' colours as well, and so is the bottom
  // row, the footer. Only drawn chart cells may count, or a legend alone would pass for a line.
  for (int row = 2; row < screen.Height() - 1; ++row) {
    const std::string text = screen.Row(row);
    // A failed find gives npos, the largest size_t, so the minimum is the offset of whichever axis
    // character the row has, and npos only when it has neither.
    const std::size_t axis = std::min(text.find("┤"), text.find("┼"));
    if (axis == std::string::npos) continue;
    // The label and the blank before the axis are ASCII: the axis's byte offset is its column.
    for (int column = static_cast<int>(axis) + 1; column < screen.Width(); ++column) {
      // A cell that reports -1 adds nothing to the set, so blank cells do not spoil a comparison
      // with the exact colours expected.
      if (const int colour = screen.Foreground(row, column); colour != -1) colours.insert(colour);
    }
  }
  return colours;
}

// On a beat of 0.1 s the command that sleeps 0.25 s is still running 0.1 and 0.2 s after it
// starts, which is what makes beats be skipped. The first command prints two numbers and so gives
// two series, #1 and #2. The third prints nothing on standard output and has no place in the
// legend.
TEST(PlotterCommands, TwoCommandsASlowOneAndAFailingOneEachInItsPlace) {
  Plotter plotter({"-e", "echo 1 2", "-e", "sleep 0.25; echo 7", "-e", "echo oops >&2; exit 3", "-n", "0.1"},
                  PtyProcess::Input::Pty, 100);
  // Legend, failure and skipped beats must all stand on one and the same screen; seeing them at
  // different moments does not satisfy the wait.
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) {
    return s.Row(0) == " 3 commands every 0.1 s   echo 1 2 #1: 1   echo 1 2 #2: 2   sleep 0.25; echo 7: 7" &&
           Has(LastRow(s), "| echo oops >&2; exit 3: exit status 3: oops | ") && Has(LastRow(s), " beats skipped");
  }, kPatience)) << "the first two commands' series in order, the third's failure and the slow one's skipped "
                    "beats\n"
                 << plotter.Dump();
  const Screen& screen = plotter.View();
  // The columns are where each legend entry starts: " 3 commands every 0.1 s" and three blanks
  // fill 0 to 25, "echo 1 2 #1: 1" takes 14 columns from 26, and after three blanks the next
  // starts at 43, then at 60 in the same way. A change to the legend's wording moves them.
  EXPECT_EQ(screen.Foreground(0, 26), kBlue);
  EXPECT_EQ(screen.Foreground(0, 43), kRed);
  EXPECT_EQ(screen.Foreground(0, 60), kGreen);
  // The sets must be equal, so a fourth colour, such as one for the failing command, would fail
  // here as much as a missing one.
  EXPECT_EQ(LineColours(screen), (std::set<int>{kBlue, kRed, kGreen})) << plotter.Dump();
  for (const std::string& row : screen.Rows()) EXPECT_FALSE(Has(row, "oops") && !Has(row, "exit status 3"))
      << "the failing command's standard error reaches the screen only in the footer\n" << plotter.Dump();

  plotter.Process().Write("q");
  const auto status = plotter.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  // A failing command is not a failure of the plotter: it still exits with 0, and its own standard
  // error below stays empty.
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(plotter.Process().Stderr(), "");
}

// The row that starts with `text`; -1 when none does.
int RowStarting(const Screen& screen, std::string_view text) {
  // The search runs from the top and gives the first match. Callers include the leading blank in
  // `text`, so that a command named further along a row, as in a shared legend, does not match.
  for (int row = 0; row < screen.Height(); ++row) {
    if (screen.Row(row).starts_with(text)) return row;
  }
  return -1;
}

// Three commands of values far apart, each in a chart of its own with its legend over it, the alert under
// the lowest; t puts them in one chart and back.
TEST(PlotterCommands, ThreeCommandsSplitWithAnAlertAndTheKeyThatPutsThemTogether) {
  // The alert names its series by number: the third command prints 300, above 100 from its first
  // sample, so the alert needs no further beats to appear.
  Plotter plotter({"-e", "echo 1", "-e", "echo 20", "-e", "echo 300", "-n", "0.2", "--split", "--alert", "3>100"},
                  PtyProcess::Input::Pty);
  const auto split = [](const Screen& s) {
    // A legend not found gives -1, which the comparisons below reject without a check of its own:
    // with the first at 0, the second must be at 4 or lower down, and the third at least 4 rows
    // below that. The gaps leave three rows or more for each chart.
    const int first = RowStarting(s, " 3 commands every 0.2 s   echo 1: 1");
    const int second = RowStarting(s, " echo 20: 20");
    const int third = RowStarting(s, " echo 300: 300");
    // The order of these conditions matters: the alert's row is known to lie below the third
    // legend, and so not to be -1, before it is used as an index into the screen.
    return first == 0 && second > first + 3 && third > second + 3 &&
           RowStarting(s, " [") > third && Has(s.Row(RowStarting(s, " [")), "] echo 300 above 100: 300");
  };
  ASSERT_TRUE(plotter.WaitFor(split, kPatience)) << "three charts, the alert under them\n" << plotter.Dump();
  // This is a wait of its own because `split` looks at the legends and the alert alone, and says
  // nothing of which lines are drawn.
  EXPECT_TRUE(plotter.WaitFor([](const Screen& s) { return LineColours(s) == std::set<int>{kBlue, kRed, kGreen}; },
                              kPatience))
      << "each series keeps its colour\n" << plotter.Dump();

  plotter.Process().Write("t");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) {
    // In the shared legend " echo 20" stands in the middle of row 0, so no row may start with it
    // any more; one that did would be a separate chart's legend left behind.
    return s.Row(0) == " 3 commands every 0.2 s   echo 1: 1   echo 20: 20   echo 300: 300" &&
           RowStarting(s, " echo 20") == -1;
  }, kPatience)) << "together in one chart\n" << plotter.Dump();
  plotter.Process().Write("t");
  ASSERT_TRUE(plotter.WaitFor(split, kPatience)) << "split again\n" << plotter.Dump();

  plotter.Process().Write("q");
  const auto status = plotter.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(status->code, 0);
}

// Eight charts do not fit 24 rows: those that do are drawn, and the footer counts the rest.
TEST(PlotterCommands, ChartsThatDoNotFitAreCountedInTheFooter) {
  std::vector<std::string> arguments{"--split", "-n", "0.2"};
  for (int value = 1; value <= 8; ++value) arguments.insert(arguments.end(), {"-e", "echo " + std::to_string(value)});
  Plotter plotter(arguments, PtyProcess::Input::Pty);
  // The fourth legend present and the fifth absent mean that four of the eight charts are drawn,
  // so the footer must count 8 - 4 = 4 hidden.
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) {
    return RowStarting(s, " echo 4: 4") > 0 && RowStarting(s, " echo 5: 5") == -1 && Has(LastRow(s), "| 4 charts hidden");
  }, kPatience)) << plotter.Dump();
  plotter.Process().Write("q");
  ASSERT_TRUE(plotter.Wait(kPatience).has_value()) << "still running";
}

// Each way out of a live run while its commands run ends them with all they started.
TEST(PlotterCommands, EveryWayOutEndsTheCommandsAndWhatTheyStarted) {
  struct Case {
    std::string_view name;
    std::string_view key;  // typed, when not empty
    int signal;            // sent, when not 0
  };
  const Case cases[] = {{"q", "q", 0}, {"Esc", "\x1b", 0}, {"SIGTERM", "", SIGTERM}, {"SIGINT", "", SIGINT},
                        {"SIGHUP", "", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a file of its own, so the two process ids awaited are never those of an
    // earlier case.
    const PidFile pids;
    const std::string record = " >> " + pids.Path();
    // The shell records its own id ($$), then that of a sleep it puts in the background ($!), and
    // waits for it. Ending the shell alone would leave the sleep behind, which is what the test is
    // after.
    Plotter plotter({"-e", "echo $$" + record + "; sleep 30 & echo $!" + record + "; wait", "-e", "echo 4", "-n",
                     "0.1", "--timeout", "60"},
                    PtyProcess::Input::Pty);
    const std::vector<pid_t> started = pids.Await(2, kPatience);
    ASSERT_EQ(started.size(), 2u);
    ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return Has(LastRow(s), "beats skipped"); }, kPatience))
        << "the first command still runs at the next beats\n" << plotter.Dump();
    // Without this check the last one would prove nothing: a process that had ended by itself
    // would also count as gone.
    for (const pid_t pid : started) ASSERT_TRUE(ProcessRunning(pid)) << pid;

    if (!c.key.empty()) plotter.Process().Write(c.key);
    if (c.signal != 0) plotter.Process().Signal(c.signal);
    const auto status = plotter.Wait(kPatience);
    ASSERT_TRUE(status.has_value()) << "still running";
    // Here even a signal leads to an ordinary exit, with the screen handed back, whereas a printed
    // run dies of the signal (ASignalEndsTheCommandsBeforeTheProgram).
    EXPECT_TRUE(status->exited);
    EXPECT_FALSE(plotter.View().AltScreen());
    for (const pid_t pid : started) EXPECT_TRUE(ProcessGone(pid)) << pid << " is left running or unreaped";
  }
}

// The line that stands in an expected printed chart for its time axis, whose times are the clock's.
constexpr std::string_view kTimes = "<times>";

// Compares a printed chart with `expected` line by line. The clock's times cannot be known before the run:
// the line kTimes must be the time axis (blanks and times of day alone), and an alert's stamp, wherever it
// stands, reads "[hh:mm:ss.mmm]".
void ExpectPrinted(const std::string& printed, const std::vector<std::string>& expected) {
  // The whole line must match: times of day, each after any number of blanks, and nothing behind
  // the last one.
  static const std::regex time_axis("( *[0-2][0-9]:[0-5][0-9]:[0-5][0-9])*");
  static const std::regex stamp("\\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}\\]");
  std::vector<std::string> lines;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A failed ASSERT leaves this function only, not the test that called it. It also keeps the loop
  // from indexing past the end of `expected`.
  ASSERT_EQ(lines.size(), expected.size()) << printed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (expected[i] == kTimes) {
      EXPECT_TRUE(std::regex_match(lines[i], time_axis)) << "line " << i << " is not a time axis: " << lines[i];
    } else {
      // Only the printed line is rewritten, so `expected` holds the placeholder itself:
      // "[12:34:56.789] requests above 150: 200" is compared as "[hh:mm:ss.mmm] requests above
      // 150: 200".
      EXPECT_EQ(std::regex_replace(lines[i], stamp, "[hh:mm:ss.mmm]"), expected[i]) << "line " << i << "\n" << printed;
    }
  }
}

// A beat long enough that no run of these commands is still going at the next, however busy the machine.
TEST(PrintedCommands, TheSamplesAsTextWithTheLatestFailure) {
  // Two beats of three numbers, two from the first command and one from the second, make the 6
  // values read; the failing command adds none. The footer expected below breaks off at "statu"
  // because that is its 60th column, the width asked for.
  const Printed printed = Print({"-e", "echo 1 2", "-e", "echo 3", "-e", "echo bad >&2; exit 3", "-n", "1",
                                 "--samples", "2", "--no-color", "--width", "60", "--height", "9"},
                                "", PtyProcess::Input::DevNull);
  EXPECT_EQ(printed.status.code, 0);
  EXPECT_EQ(printed.errors, "");
  ExpectPrinted(printed.output, {
                                    " 3 commands every 1…   echo 1 2 #1: 1 (min 1, mean 1, max 1)",
                                    " echo 1 2 #2: 2 (min 2, mean 2, max 2)",
                                    " echo 3: 3 (min 3, mean 3, max 3)",
                                    "",
                                    " 3 ┼─",
                                    " 2 ┼─",
                                    " 1 ┼─",
                                    std::string(kTimes),
                                    "",
                                    " 6 values read, 0 skipped | echo bad >&2; exit 3: exit statu",
                                });
}

// Two commands in a chart each, one counting up a hundred a beat, one steady; an alert when the count
// passes 150, listed after the charts, once.
TEST(PrintedCommands, SplitWithAnAlertAsText) {
  // The process id in the name keeps test runs at the same time from sharing a count, and removing
  // the file first makes the count start from nothing.
  const std::filesystem::path count =
      std::filesystem::path(testing::TempDir()) / ("kaldorex-count-" + std::to_string(::getpid()));
  std::filesystem::remove(count);
  // Each run reads n, stores n + 1 and prints n * 100. The first finds no file and takes 0, so
  // four beats print 0, 100, 200 and 300, with a mean of 150. Of these 200 is the first above 150,
  // and 300 must not add a second alert.
  const std::string counter = "n=$(cat " + count.string() + " 2>/dev/null || echo 0); echo $((n + 1)) > " +
                              count.string() + "; echo $((n * 100))";
  const Printed printed = Print({"-e", counter, "-e", "echo 3", "-l", "requests", "-l", "errors", "-n", "0.5",
                                 "--samples", "4", "--split", "--alert", "requests>150", "--no-color", "--width",
                                 "60", "--height", "16"},
                                "", PtyProcess::Input::DevNull);
  std::filesystem::remove(count);
  EXPECT_EQ(printed.status.code, 0);
  EXPECT_EQ(printed.errors, "");
  ExpectPrinted(printed.output, {
                                    " 2 commands ever…   requests: 300 (min 0, mean 150, max 300)",
                                    " 400 ┤",
                                    "     ┤  ╭",
                                    " 200 ┤ ╭╯",
                                    "     ┤╭╯",
                                    "   0 ┼╯",
                                    "",
                                    " errors: 3 (min 3, mean 3, max 3)",
                                    " 3.5 ┤",
                                    "     ┤",
                                    " 3.0 ┼───",
                                    "     ┤",
                                    " 2.5 ┤",
                                    std::string(kTimes),
                                    " [hh:mm:ss.mmm] requests above 150: 200",
                                    "",
                                    " 8 values read, 0 skipped",
                                });
}

TEST(PrintedCommands, ASignalEndsTheCommandsBeforeTheProgram) {
  const PidFile pids;
  const std::string record = " >> " + pids.Path();
  // The run is started directly rather than through Print, since it has to be signalled midway. A
  // hundred samples keep it from finishing first, and the null device as input avoids the refusal
  // of data on standard input.
  PtyProcess process({.argv = {KALDOREX_PLOT_BINARY, "-e", "echo $$" + record + "; sleep 30 & echo $!" + record + "; wait",
                               "--samples", "100"},
                      .input = PtyProcess::Input::DevNull,
                      .output = PtyProcess::Output::Pipe});
  // The signal may go out only once both processes have recorded themselves; sent earlier, it
  // could end the program before it had any command to clean up.
  const std::vector<pid_t> started = pids.Await(2, kPatience);
  ASSERT_EQ(started.size(), 2u);
  process.Signal(SIGTERM);
  const auto status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGTERM) << "it ends as the signal would have ended it";
  EXPECT_EQ(process.Output(), "") << "no chart of an interrupted run";
  for (const pid_t pid : started) EXPECT_TRUE(ProcessGone(pid)) << pid << " is left running or unreaped";
}

TEST(CommandMistakes, EndWithOneLineAndStatus2) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    PtyProcess::Input input;
    // The word enum is needed: PtyProcess also has a method named Output, which hides the type's
    // name when it is used plainly.
    enum PtyProcess::Output output;
    std::string errors;
  };
  // Each case breaks one rule and keeps the others, so that the expected line is the only one due;
  // the printed case, for instance, reads the null device so as not to be refused for its input.
  // Nothing is ever written to the pipe of the second case: being a pipe is enough.
  const Case cases[] = {
      {"a file too", {"-e", "echo 1", "data"}, PtyProcess::Input::Pty, PtyProcess::Output::Pty,
       "kaldorex-plot: -e runs commands instead of reading 'data': give one or the other (see kaldorex-plot --help)\n"},
      {"data on standard input", {"-e", "echo 1"}, PtyProcess::Input::Pipe, PtyProcess::Output::Pty,
       "kaldorex-plot: -e runs commands and reads no input, but standard input holds data (give it < /dev/null)\n"},
      {"printed without --samples", {"-e", "echo 1"}, PtyProcess::Input::DevNull, PtyProcess::Output::Pipe,
       "kaldorex-plot: a printed chart of commands needs --samples N: the beats to run before it is printed\n"},
      {"an interval too short", {"-e", "echo 1", "-n", "0.01"}, PtyProcess::Input::Pty, PtyProcess::Output::Pty,
       "kaldorex-plot: --interval: '0.01' is not a number of seconds from 0.05 to 86400 (see kaldorex-plot --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the program's path goes in front of a copy, which is then moved into
    // the process's arguments.
    auto arguments = c.arguments;
    arguments.insert(arguments.begin(), KALDOREX_PLOT_BINARY);
    PtyProcess process({.argv = std::move(arguments), .input = c.input, .output = c.output});
    const auto status = process.Wait(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 2);
    EXPECT_EQ(process.Stderr(), c.errors);
    EXPECT_EQ(process.TerminalOutput(), "") << "the terminal is not touched";
  }
}

}  // namespace
