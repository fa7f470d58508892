// kaldorex-plot's inputs end to end: the names a user gives it ("-", a directory), and what waiting on its
// input costs, read as the processor time the whole program takes while its input trickles or is quiet.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/screen.h"
#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;
using testsupport::PtyProcess;
using testsupport::Screen;
using testsupport::TerminalSession;

constexpr auto kPatience = 5s;

std::vector<std::string> Command(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KALDOREX_PLOT_BINARY);
  return arguments;
}

// A directory of its own, removed at the end.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string name = "/tmp/kaldorex-plot-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::system_category(), "mkdtemp");
    path_ = std::move(name);
  }
  ~TemporaryDirectory() { ::rmdir(path_.c_str()); }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(PlotterInputs, ADirectoryIsRefusedBeforeAnyScreen) {
  const TemporaryDirectory directory;
  struct Case {
    std::string_view name;
    enum PtyProcess::Output output;
  };
  const Case cases[] = {{"on the terminal", PtyProcess::Output::Pty}, {"printing the chart", PtyProcess::Output::Pipe}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProcess process({.argv = Command({directory.Path()}), .output = c.output});
    const auto status = process.Wait(kPatience);
    EXPECT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(status.value_or(testsupport::ExitStatus{.code = -1}).code, 2);
    EXPECT_EQ(process.Stderr(), "kaldorex-plot: cannot open '" + directory.Path() + "': Is a directory\n");
    EXPECT_TRUE(process.TerminalOutput().empty()) << "the terminal is not touched";
    EXPECT_TRUE(process.Output().empty()) << "nothing is drawn or printed:\n" << process.Output();
  }
}

// "-" names standard input, as --help says.
TEST(PlotterInputs, DashIsStandardInput) {
  PtyProcess piped({.argv = Command({"--no-color", "--width", "24", "--height", "5", "-"}),
                    .input = PtyProcess::Input::Pipe,
                    .output = PtyProcess::Output::Pipe});
  piped.WriteInput("7\n");
  piped.CloseInput();
  const auto status = piped.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(piped.Stderr(), "");
  // Named as standard input, and its one value read and charted.
  const std::string output = piped.Output();
  EXPECT_TRUE(output.starts_with(" standard input   1: 7\n")) << output;
  EXPECT_TRUE(output.ends_with("\n 1 values read, 0 skipped\n")) << output;

  // Standard input a terminal is refused by this name too.
  PtyProcess typed({.argv = Command({"-"}), .input = PtyProcess::Input::Pty});
  const auto refused = typed.Wait(kPatience);
  ASSERT_TRUE(refused.has_value()) << "still running";
  EXPECT_EQ(refused->code, 2);
  EXPECT_EQ(typed.Stderr(),
            "kaldorex-plot: standard input is a terminal: pipe numbers into it or name a file "
            "(see kaldorex-plot --help)\n");
}

// The processor time the process `pid` has taken so far, all its threads together.
std::chrono::nanoseconds CpuTime(pid_t pid) {
  clockid_t clock{};
  if (const int error = ::clock_getcpuclockid(pid, &clock); error != 0)
    throw std::system_error(error, std::system_category(), "clock_getcpuclockid");
  timespec spent{};
  if (::clock_gettime(clock, &spent) != 0) throw std::system_error(errno, std::system_category(), "clock_gettime");
  return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// Waiting costs nothing: a busy wait takes as much of a core as it is given (half of one on a loaded 2-core
// machine), where the plotter takes a fraction of a hundredth, so the limit leaves room for a loaded or a
// sanitized build and still tells them apart.
constexpr double kMostCpuShare = 0.1;

bool FooterHas(const Screen& screen, std::string_view text) {
  return screen.Row(screen.Height() - 1).find(text) != std::string::npos;
}

TEST(PlotterCost, ATrickleAndAQuietInputTakeAlmostNoProcessorTime) {
  TerminalSession plotter({.argv = Command({}), .columns = 80, .rows = 24, .input = PtyProcess::Input::Pipe});
  plotter.Process().WriteInput("0\n");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return FooterHas(s, "| 1 read, 0 skipped"); }, kPatience))
      << plotter.Dump();

  // Share of a core that `phase` takes of the process's processor time, over the time it lasts.
  const auto share = [&](const auto& phase) {
    const auto cpuBefore = CpuTime(plotter.Process().Pid());
    const auto before = std::chrono::steady_clock::now();
    phase();
    const std::chrono::duration<double> cpu = CpuTime(plotter.Process().Pid()) - cpuBefore;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - before;
    return cpu / wall;
  };

  // Ten lines a second, each shown before the next comes.
  constexpr int kLines = 15;
  const double trickle = share([&] {
    for (int line = 1; line <= kLines; ++line) {
      plotter.Process().WriteInput(std::to_string(line) + "\n");
      const std::string count = "| " + std::to_string(line + 1) + " read,";
      EXPECT_TRUE(plotter.WaitFor([&](const Screen& s) { return FooterHas(s, count); }, kPatience)) << plotter.Dump();
      plotter.WaitFor([](const Screen&) { return false; }, 100ms);
    }
  });
  EXPECT_LT(trickle, kMostCpuShare) << "a trickle of ten lines a second kept the plotter busy";

  // The input stays open and says nothing.
  const double quiet = share([&] { plotter.WaitFor([](const Screen&) { return false; }, 1500ms); });
  EXPECT_LT(quiet, kMostCpuShare) << "the plotter kept busy with nothing to do";
  EXPECT_TRUE(FooterHas(plotter.View(), "| 16 read, 0 skipped")) << plotter.Dump();
}

}  // namespace
