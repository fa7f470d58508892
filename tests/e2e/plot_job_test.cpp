// kaldorex-plot at the end of a pipeline that a job-control shell runs as one job (job_shell), in a
// pseudo-terminal: the terminal's own signal keys reach the whole job, as they do for any command in a
// shell. Ctrl+C ends the pipeline at once, the plotter cleanly; Ctrl+Z stops the whole job with the
// terminal given back, and "fg" brings the plotter's screen back whole.

#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/screen.h"
#include "tests/support/session.h"
#include "ui/runner/painter.h"

namespace {

using namespace std::chrono_literals;
using testsupport::PristineTerminal;
using testsupport::Screen;
using testsupport::TerminalSession;

// Generous: a loaded machine or a sanitizer build is slow, a broken run is stuck for good.
constexpr auto kPatience = 20s;
// A pipeline ended by Ctrl+C is gone this soon, however long its producer meant to sleep.
constexpr auto kAtOnce = 1s;
const std::string kHandBack = ui::HandBackSequence(true);
const std::string kTakeover = ui::TakeoverSequence(true);

// Writes two values at once, then one a minute, as `while sleep 60; do date +%s; done` does.
const std::vector<std::string> kSlowProducer = {"/bin/sh", "-c", "printf '1\\n2\\n'; while sleep 60; do echo 3; done"};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The plotter's screen with a chart of the producer's two values, one row for each at least: they have
// arrived, and the producer sleeps.
bool ShowsAChart(const Screen& screen) {
  if (!screen.AltScreen() || screen.CursorVisible()) return false;
  int chartRows = 0;
  for (const std::string& row : screen.Rows()) {
    if (row.find("┼") != std::string::npos || row.find("┤") != std::string::npos) ++chartRows;
  }
  return chartRows >= 2;
}

// job_shell running `producer | kaldorex-plot` as one job on an 80 x 24 terminal.
class PlotJob : public TerminalSession {
 public:
  PlotJob() : TerminalSession({.argv = Pipeline()}) {}

  /// The job's process group, once job_shell has said it; -1 before.
  pid_t Job() {
    const std::string said = Process().Stderr();
    return said.starts_with("job ") ? std::stoi(said.substr(4)) : -1;
  }
  /// Waits until the plotter shows the producer's values (ShowsAChart) and job_shell has named the job.
  bool WaitForTheChart() {
    return WaitFor([&](const Screen& screen) { return ShowsAChart(screen) && Job() > 0; }, kPatience);
  }
  /// Waits until job_shell has seen the whole job stop `stops` times in all.
  bool WaitForStops(int stops) {
    return WaitFor(
        [&](const Screen&) {
          const std::string said = Process().Stderr();
          int seen = 0;
          for (std::size_t at = said.find("stopped "); at != std::string::npos; at = said.find("stopped ", at + 1))
            ++seen;
          return seen >= stops;
        },
        kPatience);
  }

 private:
  static std::vector<std::string> Pipeline() {
    std::vector<std::string> argv = {JOB_SHELL};
    argv.insert(argv.end(), kSlowProducer.begin(), kSlowProducer.end());
    argv.insert(argv.end(), {"|", KALDOREX_PLOT_BINARY});
    return argv;
  }
};

// The screen's rows above its last non-empty one, the footer, whose line rate and clock move on.
std::vector<std::string> AboveTheFooter(const Screen& screen) {
  std::vector<std::string> rows = screen.Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  if (!rows.empty()) rows.pop_back();
  return rows;
}

// The processes of the process group `job`, one line each, "<pid> (<name>) <state>", from /proc.
std::string ProcessesOf(pid_t job) {
  std::string list;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;
    // "pid (name) state ppid pgrp ...": the name may hold blanks, the fields after its ")" do not.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;  // read past
    pid_t group = 0;
    fields >> state >> parent >> group;
    if (group == job) list += stat.substr(0, close + 1) + " " + state + "\n";
  }
  return list;
}

// Whether any process of the process group `job` still exists, a zombie included.
bool AnyProcessLeft(pid_t job) { return ::kill(-job, 0) == 0 || errno != ESRCH; }

void ExpectTerminalGivenBack(PlotJob& plot, const termios& pristine) {
  EXPECT_TRUE(testsupport::SameTerminalState(plot.Process().TerminalAttributes(), pristine));
  EXPECT_FALSE(plot.View().AltScreen());
  EXPECT_TRUE(plot.View().CursorVisible());
  EXPECT_TRUE(EndsWith(plot.Process().Output(), kHandBack));
}

// Ctrl+C is the terminal's interrupt: it reaches every process of the job, so the producer asleep for a
// minute ends at once with the plotter, which gives the terminal back and ends cleanly, without an error.
TEST(PlotJob, CtrlCEndsTheWholePipelineAtOnce) {
  const termios pristine = PristineTerminal();
  PlotJob plot;
  ASSERT_TRUE(plot.WaitForTheChart()) << plot.Process().Stderr() << plot.Dump();
  const pid_t job = plot.Job();
  EXPECT_NE(plot.Process().TerminalAttributes().c_lflag & ISIG, 0u) << "the signal keys are on";

  plot.Process().Write("\x03");
  // job_shell ends once every process of the job has ended: the plotter, the producer and its sleep.
  const auto status = plot.Wait(kAtOnce);
  ASSERT_TRUE(status.has_value()) << "the pipeline still runs " << kAtOnce.count() << " s after Ctrl+C:\n"
                                  << ProcessesOf(job) << plot.Dump();
  EXPECT_FALSE(AnyProcessLeft(job));
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0) << "the plotter's exit status";
  EXPECT_EQ(plot.Process().Stderr(), "job " + std::to_string(job) + "\n") << "no error line";
  ExpectTerminalGivenBack(plot, pristine);
}

// Ctrl+Z is the terminal's suspend: the whole job stops, the terminal given back first; continued by "fg",
// the plotter takes the terminal over again, repaints its whole screen and takes keys. Twice, as the
// second stop must go as the first.
TEST(PlotJob, CtrlZStopsTheWholeJobAndFgBringsTheScreenBackWhole) {
  const termios pristine = PristineTerminal();
  PlotJob plot;
  ASSERT_TRUE(plot.WaitForTheChart()) << plot.Process().Stderr() << plot.Dump();
  // The screen once the paint on its way has arrived whole.
  plot.WaitFor([](const Screen&) { return false; }, 200ms);
  const std::vector<std::string> shown = AboveTheFooter(plot.View());

  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    plot.Process().Write("\x1a");
    ASSERT_TRUE(plot.WaitForStops(stop)) << plot.Process().Stderr();
    EXPECT_NE(plot.Process().Stderr().find("stopped " + std::to_string(SIGTSTP)), std::string::npos);
    // Whatever was on its way has arrived: the screen stays as the stop left it.
    plot.WaitFor([](const Screen&) { return false; }, 200ms);
    ExpectTerminalGivenBack(plot, pristine);

    const std::size_t beforeContinuing = plot.Process().Output().size();
    plot.Process().Signal(SIGUSR1);  // fg
    const auto shownAgain = [&](const Screen& s) { return ShowsAChart(s) && AboveTheFooter(s) == shown; };
    ASSERT_TRUE(plot.WaitFor(shownAgain, kPatience)) << plot.Dump();
    EXPECT_NE(plot.Process().Output().find(kTakeover, beforeContinuing), std::string::npos);
    EXPECT_EQ(plot.Process().TerminalAttributes().c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ISIG})
        << "raw again, with the signal keys on";
  }

  plot.Process().Write("q");
  ASSERT_TRUE(plot.WaitFor([](const Screen& s) { return !s.AltScreen(); }, kPatience)) << "q still quits\n"
                                                                                      << plot.Dump();
  plot.WaitFor([](const Screen&) { return false; }, 200ms);
  ExpectTerminalGivenBack(plot, pristine);
  // The producer sleeps on until it writes into the closed pipe, as after any quit; the terminal's interrupt
  // ends it now, as the job's last process.
  plot.Process().Write("\x03");
  const auto status = plot.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0) << "the plotter's exit status";
}

}  // namespace
