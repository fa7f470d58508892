// kaldorex-plot run as a script or a user would: its colours by --color, NO_COLOR and TERM, its chart of a
// long file printed whole, and a column name its input lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/plot_session.h"
#include "tests/support/pty.h"

namespace {

using namespace plot_session;

// The colour of the first series, as the terminal is told it.
constexpr std::string_view kFirstSeriesColour = "\x1b[38;5;33m";

// The plotter on an 80 x 24 terminal, fed `input`; once its footer counts `read`, q ends it.
Printed Show(std::vector<std::string> arguments, std::string_view input, std::string_view read, Environment environment) {
  arguments.insert(arguments.begin(), KALDOREX_PLOT_BINARY);
  PtyProcess process({.argv = std::move(arguments), .input = PtyProcess::Input::Pipe, .env = std::move(environment)});
  process.WriteInput(input);
  EXPECT_TRUE(process.ReadUntil([&](std::string_view output) { return output.find(read) != std::string_view::npos; },
                                kPatience))
      << process.Output();
  process.Write("q");
  const auto status = process.Wait(kPatience);
  EXPECT_TRUE(status.has_value()) << "still running";
  return {process.Output(), process.Stderr(), status.value_or(testsupport::ExitStatus{})};
}

std::string WithoutEscapes(const std::string& text) {
  static const std::regex kEscape("\x1b\\[[0-9;]*m");
  return std::regex_replace(text, kEscape, "");
}

const std::string kTwoSeries = "1;2\n3;4\n2;5\n";

// Printed, the chart is coloured only when asked (--color=always); auto, the default, leaves a file or a
// pipe without a single escape, whatever NO_COLOR and TERM say; and the colours are all that differs.
TEST(PrintedColour, OnlyWhenAskedAndTheTextTheSame) {
  const Printed never = Print({"--color=never"}, kTwoSeries);
  ASSERT_EQ(never.status.code, 0) << never.errors;
  ASSERT_NE(never.output.find("┤"), std::string::npos) << never.output;
  ASSERT_EQ(never.output.find('\x1b'), std::string::npos) << never.output;
  const Printed always = Print({"--color=always"}, kTwoSeries, PtyProcess::Input::Pipe, {{"NO_COLOR", ""}});
  ASSERT_NE(always.output.find(kFirstSeriesColour), std::string::npos) << always.output;
  EXPECT_EQ(WithoutEscapes(always.output), never.output);

  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    Environment environment;
    const Printed& expected;
  };
  const Case cases[] = {
      {"auto, the default", {}, {{"NO_COLOR", ""}}, never},
      {"--color=auto", {"--color=auto"}, {{"NO_COLOR", ""}}, never},
      {"--no-color", {"--no-color"}, {{"NO_COLOR", ""}}, never},
      {"auto with NO_COLOR", {}, {{"NO_COLOR", "1"}}, never},
      {"auto with TERM=dumb", {}, {{"NO_COLOR", ""}, {"TERM", "dumb"}}, never},
      {"always over NO_COLOR", {"--color=always"}, {{"NO_COLOR", "1"}}, always},
      {"always over TERM=dumb", {"--color=always"}, {{"NO_COLOR", ""}, {"TERM", "dumb"}}, always},
      {"--no-color, then --color=always", {"--no-color", "--color=always"}, {{"NO_COLOR", ""}}, always},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed run = Print(c.arguments, kTwoSeries, PtyProcess::Input::Pipe, c.environment);
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, c.expected.output);  // and the terminal is never touched (Print)
  }
}

// On the terminal, auto colours the screen unless NO_COLOR (not empty) or TERM=dumb say no, and
// --color=always colours it whatever they say.
TEST(ScreenColour, AutoFollowsNoColorAndTerm) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    Environment environment;
    bool coloured;
  };
  const Case cases[] = {
      {"auto", {}, {{"NO_COLOR", ""}}, true},
      {"auto with NO_COLOR", {}, {{"NO_COLOR", "yes"}}, false},
      {"auto with TERM=dumb", {}, {{"NO_COLOR", ""}, {"TERM", "dumb"}}, false},
      {"always over NO_COLOR", {"--color=always"}, {{"NO_COLOR", "yes"}}, true},
      {"never", {"--color=never"}, {{"NO_COLOR", ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed run = Show(c.arguments, "7\n", "1 read", c.environment);
    EXPECT_EQ(run.status.code, 0) << run.errors;
    EXPECT_EQ(run.output.find(kFirstSeriesColour) != std::string::npos, c.coloured) << run.output;
  }
}

// Each row of a printed chart right of its axis, a character a cell: '#' where the line is, ' ' where it is
// not; top row first.
std::vector<std::string> ChartCells(const std::string& printed) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < printed.size()) {
    const std::size_t end = std::min(printed.find('\n', start), printed.size());
    const std::string line = printed.substr(start, end - start);
    start = end + 1;
    const std::size_t axis = std::min(line.find("┤"), line.find("┼"));
    if (axis == std::string::npos) continue;
    std::string cells;
    for (std::size_t at = axis + std::string_view("┤").size(); at < line.size(); ++at) {
      const auto byte = static_cast<unsigned char>(line[at]);
      if ((byte & 0xC0) == 0x80) continue;  // the rest of a glyph
      cells += byte == ' ' ? ' ' : '#';
    }
    rows.push_back(cells);
  }
  return rows;
}

// A file far longer than the history the live screen keeps: 0 for its first half, 100 for its second.
// Printed, its chart is the whole of it, resampled to the width: the step in the middle. With -w, the
// latest points only: all 100, one row.
TEST(PrintedChart, ALongFileIsShownWhole) {
  std::string input;
  constexpr int kLines = 100'000;
  for (int i = 0; i < kLines; ++i) input += i < kLines / 2 ? "0\n" : "100\n";

  const Printed whole = Print({"--no-color", "--width", "60", "--height", "12"}, input);
  ASSERT_EQ(whole.status.code, 0) << whole.errors;
  const std::vector<std::string> rows = ChartCells(whole.output);
  ASSERT_GE(rows.size(), 2u) << whole.output;
  const std::string& top = rows.front();
  const std::string& bottom = rows.back();
  const std::size_t first_high = top.find('#');
  const std::size_t last_low = bottom.rfind('#');
  ASSERT_NE(first_high, std::string::npos) << whole.output;
  ASSERT_NE(last_low, std::string::npos) << whole.output;
  EXPECT_EQ(bottom.front(), '#') << "the first line's 0 in the first column\n" << whole.output;
  EXPECT_GT(top.size(), 50u) << "the chart fills the width\n" << whole.output;
  const std::size_t middle = top.size() / 2;
  EXPECT_LE(first_high, middle + 1) << whole.output;
  EXPECT_GE(first_high + 1, middle) << whole.output;
  EXPECT_TRUE(last_low <= first_high && first_high <= last_low + 1)
      << "the step rises within a column or two\n" << whole.output;

  const Printed latest = Print({"--no-color", "--width", "60", "--height", "12", "-w", "100"}, input);
  ASSERT_EQ(latest.status.code, 0) << latest.errors;
  const std::vector<std::string> latestRows = ChartCells(latest.output);
  EXPECT_EQ(std::count_if(latestRows.begin(), latestRows.end(),
                          [](const std::string& row) { return row.find('#') != std::string::npos; }),
            1)
      << "the latest 100 points, all 100, on one row\n" << latest.output;
}

// A spike and a dip among many lines are lost in the means the chart is drawn from, but not in the legend's
// minimum and maximum, which are the input's own.
TEST(PrintedChart, TheStatisticsAreOfEveryLine) {
  std::string input;
  for (int i = 1; i <= 10'000; ++i) input += i == 5000 ? "1000\n" : i == 7000 ? "-1000\n" : "1\n";
  const Printed printed = Print({"--no-color", "--width", "70", "--height", "10"}, input);
  ASSERT_EQ(printed.status.code, 0) << printed.errors;
  EXPECT_EQ(printed.output.substr(0, printed.output.find('\n')),
            " standard input   1: 1 (min -1000, mean 0.9998, max 1000)");
}

// A column asked for by a name the header line does not give is a mistake of the command line: printed
// or on the terminal, the run ends with one line on standard error and status 2.
TEST(ColumnNames, ANameTheHeaderLacksEndsTheRun) {
  const std::string input = "iface rx_bytes tx_bytes\neth0 1 2\n";
  const std::string line =
      "kaldorex-plot: --columns: the header line has no field 'rx_byte' (see kaldorex-plot --help)\n";
  const Printed printed = Print({"-c", "tx_bytes,rx_byte"}, input);
  EXPECT_EQ(printed.status.code, 2);
  EXPECT_EQ(printed.errors, line);
  EXPECT_EQ(printed.output, "");

  PtyProcess live({.argv = {KALDOREX_PLOT_BINARY, "-c", "tx_bytes,rx_byte"}, .input = PtyProcess::Input::Pipe});
  live.WriteInput(input);
  const auto status = live.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "the run goes on\n" << live.Output();
  EXPECT_EQ(status->code, 2);
  EXPECT_EQ(live.Stderr(), line);
  EXPECT_NE(live.Output().rfind("\x1b[?1049l"), std::string::npos) << "the terminal's screen given back";
}

}  // namespace
