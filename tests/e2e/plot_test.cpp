// kaldorex-plot in a pseudo-terminal, its numbers written into a pipe at chosen moments, its screen read
// back through a terminal emulator; and its printed chart when standard output is not a terminal.

#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/plot_session.h"
#include "tests/support/pty.h"
#include "tests/support/screen.h"

namespace {

using namespace plot_session;
using testsupport::Screen;

// Rows of the chart: a value label or none, a blank, then the axis glyph; with the value of the label (NaN
// on a row without one). A label is plain ("12.5"), SI ("2.5k", "120µ") or in exponent form ("1e-300").
struct ChartRow {
  int row;
  // A row without a label holds NaN, which compares false with any number, so a check such as
  // label == 300 or label > 12.5 fails on it instead of passing by accident.
  double label;
};
std::vector<ChartRow> ChartRows(const Screen& screen) {
  // Group 1 is the number with its exponent, group 3 the SI prefix. The pattern works on bytes, so
  // the two-byte µ has to be an alternative of its own and could not stand in a bracket. Exactly
  // one blank is required between a label and the glyph; on a row without a label, the leading
  // blanks give one back to match it.
  static const std::regex axis(R"(^ *(-?[0-9.]+(e-?[0-9]+)?)?(k|M|G|T|P|m|µ|n|p)? [┤┼])");
  static const std::vector<std::pair<std::string, double>> kPrefixes{
      {"k", 1e3}, {"M", 1e6}, {"G", 1e9}, {"T", 1e12}, {"P", 1e15}, {"m", 1e-3}, {"µ", 1e-6}, {"n", 1e-9}, {"p", 1e-12}};
  std::vector<ChartRow> rows;
  for (int row = 0; row < screen.Height(); ++row) {
    std::smatch match;
    const std::string text = screen.Row(row);
    // The legend, the footer and the blank lines have no axis glyph after their leading blanks, so
    // they drop out here and only chart rows remain, top row first.
    if (!std::regex_search(text, match, axis)) continue;
    double label = std::numeric_limits<double>::quiet_NaN();
    if (match[1].matched) {
      label = std::stod(match[1].str());
      // "2.5k" gives 2.5 from group 1 and is then multiplied by 1e3 to 2500. A label without a
      // prefix leaves group 3 empty, which equals no entry, so the number stays as it was read.
      for (const auto& [prefix, factor] : kPrefixes) {
        if (match[3].str() == prefix) label *= factor;
      }
    }
    rows.push_back({row, label});
  }
  return rows;
}

std::string Footer(const Screen& screen) {
  // The search runs from the bottom up, so the lowest row that begins with the Q key is taken.
  // With none on the screen yet the result is empty, and a wait on FooterHas simply goes on.
  for (int row = screen.Height() - 1; row >= 0; --row)
    if (screen.Row(row).starts_with("  Q ")) return screen.Row(row);
  return "";
}

bool FooterHas(const Screen& screen, std::string_view text) { return Footer(screen).find(text) != std::string::npos; }

// The foreground colours of the chart's line glyphs, right of the axis.
std::set<int> LineColours(const Screen& screen) {
  std::set<int> colours;
  const std::vector<ChartRow> rows = ChartRows(screen);
  // An empty chart has to return here, because front() below needs at least one row.
  if (rows.empty()) return colours;
  // The axis is in the same column on every row; the top row's label, in ASCII, ends a blank before it.
  const std::string top = screen.Row(rows.front().row);
  // The first blank after the label is the one before the axis: in " 300 ┤" the label starts at 1,
  // the blank is at 4 and the axis at 5. Byte offsets can serve as columns only because all before
  // the axis is ASCII, and the top row must carry a label.
  const int axis = static_cast<int>(top.find(' ', top.find_first_not_of(' '))) + 1;
  for (const ChartRow& chart_row : rows) {
    // Starting one past the axis keeps the colour of the axis glyph itself out of the set.
    for (int column = axis + 1; column < screen.Width(); ++column) {
      const int colour = screen.Foreground(chart_row.row, column);
      if (colour != -1) colours.insert(colour);
    }
  }
  return colours;
}

// Whether the legend shows `values` in this order after the title, each series' as "1: 12.5 ms".
bool HeaderShows(const Screen& screen, std::string_view title, std::string_view values) {
  // The whole row is compared, not searched, so another series, a missing unit or a leftover of an
  // earlier frame makes the match fail. The title "load" with "1: 12.5 ms" gives " load   1: 12.5
  // ms".
  std::string header = " ";
  header.append(title).append("   ").append(values);
  return screen.Row(0) == header;
}

TEST(Plotter, WaitsForDataThenShowsTheFirstValueAndScrolls) {
  Plotter plotter({"-t", "load", "-u", "ms"});
  // This waits for the first full frame, since the checks below read the screen once and do not
  // retry.
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return FooterHas(s, "waiting for data | 0 read, 0 skipped"); },
                              kPatience))
      << plotter.Dump();
  EXPECT_TRUE(plotter.View().AltScreen());
  EXPECT_FALSE(plotter.View().CursorVisible());
  EXPECT_EQ(plotter.View().Row(0), " load");
  EXPECT_EQ(plotter.View().Row(2), " no values to plot yet");

  plotter.Send("12.5\n");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return HeaderShows(s, "load", "1: 12.5 ms"); }, kPatience))
      << plotter.Dump();
  EXPECT_TRUE(plotter.WaitFor([](const Screen& s) {
    // A single value, on an axis around it: the point on the axis, on the row of 12.5.
    const auto rows = ChartRows(s);
    // The glyph ┼ marks the row where the line meets the axis. The search may find none in an
    // early frame, so point is compared with end() before its label is read.
    const auto point = std::find_if(rows.begin(), rows.end(), [&s](const ChartRow& r) {
      return s.Row(r.row).find("┼") != std::string::npos;
    });
    return !rows.empty() && rows.front().label > 12.5 && rows.back().label < 12.5 && point != rows.end() &&
           point->label == 12.5 && FooterHas(s, "1 read, 0 skipped | ");
  }, kPatience)) << plotter.Dump();
  // In " load   1: 12.5 ms" the title fills columns 1 to 4 and "1:" stands at 8 and 9, so column
  // 11 is the first digit of the value.
  EXPECT_EQ(plotter.View().Foreground(0, 11), kBlue) << "the value in the series' colour";
  EXPECT_TRUE(plotter.View().Bold(0, 1)) << "the title in bold";

  // 300 points: more than fit, so the chart shows the latest, one column each, up to the right edge.
  std::string lines;
  for (int i = 1; i <= 300; ++i) lines += std::to_string(i) + "\n";
  plotter.Send(lines);
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) {
    const auto rows = ChartRows(s);
    // The oldest point shown, 226, lies above the row labelled 220, so the bottom row must keep
    // the plain axis glyph.
    return HeaderShows(s, "load", "1: 300 ms") && !rows.empty() && rows.front().label == 300 && rows.back().label == 220 &&
           s.Row(rows.back().row).find("┼") == std::string::npos;
  }, kPatience)) << "labels of 3 cells between blanks and the axis leave 74 columns: points 226 (on the axis) to 300, "
                    "on an axis from 220\n" << plotter.Dump();
  EXPECT_TRUE(FooterHas(plotter.View(), "301 read, 0 skipped")) << Footer(plotter.View());
  const Screen& screen = plotter.View();
  const std::string top = screen.Row(ChartRows(screen).front().row);
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so ┤, three bytes
  // long, counts once. The sum is the row's width in characters, and 80 means it reaches the right
  // edge.
  EXPECT_EQ(std::count_if(top.begin(), top.end(), [](char byte) { return (byte & 0xC0) != 0x80; }), 80)
      << "the newest point is in the last column: " << top;
}

TEST(Plotter, SeveralSeriesInTheirColours) {
  Plotter plotter({"-c", "2,4,5"});
  // Fields are counted from 1 and split at blanks: the last line "e 3 f 11 -2" gives 3, 11 and -2
  // for columns 2, 4 and 5. The letters are not asked for and so do not count as skipped.
  plotter.Send("a 1 b 10 -3\nc 2 d 12 -1\ne 3 f 11 -2\n");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return HeaderShows(s, "standard input", "1: 3   2: 11   3: -2"); }, kPatience))
      << plotter.Dump();
  const Screen& screen = plotter.View();
  // The title ends at column 14 and "1:" starts at 18, which puts the three values at columns 21,
  // 28 and 36.
  EXPECT_EQ(screen.Foreground(0, 21), kBlue);
  EXPECT_EQ(screen.Foreground(0, 28), kRed);
  EXPECT_EQ(screen.Foreground(0, 36), kGreen);
  EXPECT_EQ(LineColours(screen), (std::set<int>{kBlue, kRed, kGreen})) << plotter.Dump();
  EXPECT_TRUE(FooterHas(screen, "9 read, 0 skipped")) << "only the columns asked for are read: " << Footer(screen);
}

TEST(Plotter, MinAndMaxWidenTheAxisAndValuesPastThemWidenItFurther) {
  Plotter plotter({"--min", "0", "--max", "100", "-u", "%"});
  plotter.Send("40\n60\n");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) {
    const auto rows = ChartRows(s);
    return HeaderShows(s, "standard input", "1: 60 %") && !rows.empty() && rows.front().label == 100 && rows.back().label == 0;
  }, kPatience)) << plotter.Dump();
  // Both values lie outside the limits of 0 and 100. The upper bounds in the check below, under
  // 200 and above -100, make sure the axis grows to fit them without running far past.
  plotter.Send("130\n-20\n");
  EXPECT_TRUE(plotter.WaitFor([](const Screen& s) {
    const auto rows = ChartRows(s);
    return HeaderShows(s, "standard input", "1: -20 %") && !rows.empty() && rows.front().label >= 130 &&
           rows.front().label < 200 && rows.back().label <= -20 && rows.back().label > -100;
  }, kPatience)) << plotter.Dump();
}

TEST(Plotter, RateOfACounterLeavesAGapAtAReset) {
  Plotter plotter({"-r", "-u", "B"});
  // The footer offers "Values" while rates are shown. Waiting for it means the program is already
  // running when the first value is sent, so the pauses between the writes also separate their
  // arrival.
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return FooterHas(s, "Values"); }, kPatience)) << plotter.Dump();
  // Steps of 100 about every 100 ms make a rate near 1000 a second. The fall from 1200 to 5 would
  // be a rate of about -12000 if it were drawn, which the check of the lowest label rules out. The
  // bounds of 100 and 10000 are wide because a sleep may last longer than asked.
  for (const std::string_view value : {"1000\n", "1100\n", "1200\n", "5\n", "105\n", "205\n"}) {
    plotter.Send(value);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return FooterHas(s, "6 read, 0 skipped"); }, kPatience))
      << plotter.Dump();
  const auto rows = ChartRows(plotter.View());
  ASSERT_FALSE(rows.empty()) << plotter.Dump();
  EXPECT_GE(rows.back().label, 0) << "no negative spike at the reset\n" << plotter.Dump();
  EXPECT_GT(rows.front().label, 100) << "about 1000 a second\n" << plotter.Dump();
  EXPECT_LT(rows.front().label, 10000) << plotter.Dump();

  // r switches to the values: the counter itself, reset and all.
  plotter.Process().Write("r");
  EXPECT_TRUE(plotter.WaitFor([](const Screen& s) {
    const auto values = ChartRows(s);
    return FooterHas(s, " Rate ") && !values.empty() && values.front().label == 1200 && values.back().label == 0;
  }, kPatience)) << plotter.Dump();
}

TEST(Plotter, PauseKeepsTheScreenWhileTheInputIsStillRead) {
  Plotter plotter;
  plotter.Send("1\n2\n");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return HeaderShows(s, "standard input", "1: 2"); }, kPatience))
      << plotter.Dump();
  plotter.Process().Write("p");
  // The pause must have taken effect before more is sent; otherwise 7, 8 and 9 might still reach
  // the chart and the legend.
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return FooterHas(s, "Resume"); }, kPatience)) << plotter.Dump();
  plotter.Send("7\n8\n9\n");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return FooterHas(s, "5 read, 0 skipped"); }, kPatience))
      << "the input is still read\n" << plotter.Dump();
  EXPECT_EQ(plotter.View().Row(0), "  PAUSED  standard input   1: 2") << "the chart is not\n" << plotter.Dump();
  // The mark is " PAUSED " with a blank on each side, columns 1 to 8, so column 9 is the first
  // cell back in normal video.
  EXPECT_TRUE(plotter.View().Reverse(0, 1) && plotter.View().Reverse(0, 8) && !plotter.View().Reverse(0, 9))
      << "the mark set apart in reverse video";
  plotter.Process().Write("p");
  EXPECT_TRUE(plotter.WaitFor([](const Screen& s) { return HeaderShows(s, "standard input", "1: 9") && FooterHas(s, "Pause"); },
                              kPatience))
      << "resuming shows the present\n" << plotter.Dump();
}

TEST(Plotter, EndOfInputKeepsTheLastScreenAndQGivesTheTerminalBack) {
  const termios pristine = testsupport::PristineTerminal();
  Plotter plotter;
  // Three values and three skipped fields: "not", "a" and "number" are each counted. The 5 has no
  // line break, so it is the end of input that completes it, and the pipe has to be closed before
  // the wait below.
  plotter.Send("3\nnot a number\n4\n5");  // no line break after the last value
  plotter.Process().CloseInput();
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return FooterHas(s, "input ended: 3 values, 3 skipped"); }, kPatience))
      << plotter.Dump();
  EXPECT_TRUE(HeaderShows(plotter.View(), "standard input", "1: 5"));
  // Here a timeout is the success: the process must still be running after 300 ms although its
  // input has ended.
  EXPECT_FALSE(plotter.Wait(300ms).has_value()) << "the screen stays until q";

  plotter.Process().Write("q");
  const auto status = plotter.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(plotter.View().AltScreen());
  EXPECT_TRUE(plotter.View().CursorVisible());
  EXPECT_TRUE(testsupport::SameTerminalState(plotter.Process().TerminalAttributes(), pristine));
  EXPECT_EQ(plotter.Process().Stderr(), "");
}

TEST(Plotter, QuitsWhileTheInputStaysOpen) {
  Plotter plotter;
  plotter.Send("1\n");
  ASSERT_TRUE(plotter.WaitFor([](const Screen& s) { return HeaderShows(s, "standard input", "1: 1"); }, kPatience));
  // A lone Escape byte ends the run as q does. CloseInput is deliberately not called, so the
  // program has to end while its input could still deliver more.
  plotter.Process().Write("\x1b");
  const auto status = plotter.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "the read waiting on the pipe does not hold the ending";
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(plotter.View().AltScreen());
}

TEST(PrintedChart, IsTheWholeInputAsText) {
  const Printed printed = Print({"--color=always", "--width", "42", "--height", "13", "-t", "two\x1b[31m", "-u", "s"},
                                "1;2\r\n3;4\r\n2;5\r\nx\r\n");
  EXPECT_EQ(printed.status.code, 0);
  EXPECT_EQ(printed.errors, "");
  // The escape byte in the title comes out as '?', so a title cannot send its own sequences to the
  // terminal. The first legend line takes 41 of the 42 columns, which pushes the second series
  // onto a line of its own. Legend, blank lines, seven chart rows, line numbers and counts add up
  // to the height of 13.
  EXPECT_EQ(printed.output,
            " \x1b[1mtwo?[31m\x1b[0m   \x1b[38;5;33m1: 2 s (min 1, mean 2, max 3)\x1b[0m\n"
            " \x1b[38;5;160m2: 5 s (min 2, mean 3.667, max 5)\x1b[0m\n"
            "\n"
            " 5.0 ┤ \x1b[38;5;160m╭\x1b[0m\n"
            "     ┤\x1b[38;5;160m╭╯\x1b[0m\n"
            "     ┤\x1b[38;5;160m│\x1b[38;5;33m╮\x1b[0m\n"
            " 2.5 ┤\x1b[38;5;160m│\x1b[38;5;33m│\x1b[0m\n"
            "     ┼\x1b[38;5;160m╯\x1b[38;5;33m╰\x1b[0m\n"
            "     ┼\x1b[38;5;33m╯\x1b[0m\n"
            "   0 ┤\n"
            "     1\n"
            "\n"
            " 6 values read, 1 skipped\n");
}

TEST(PrintedChart, WithoutColourAndInAGivenSize) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += std::to_string(i % 10) + "\n";
  const Printed printed = Print({"--no-color", "--width", "30", "--height", "11", "-w", "20"}, input);
  EXPECT_EQ(printed.status.code, 0);
  EXPECT_EQ(printed.output,
            " standard input\n"
            " 1: 9 (min 0, mean 4.5, max 9)\n"
            "\n"
            " 10 ┤                        ╭\n"
            "    ┤        ╭───╮        ╭──╯\n"
            "  5 ┤    ╭───╯   │     ╭──╯\n"
            "    ┤ ╭──╯       │ ╭───╯\n"
            "  0 ┼─╯          ╰─╯\n"
            "    81   85     90    95\n"
            "\n"
            " 100 values read, 0 skipped\n");
}

// The chart's rows of a printed chart and its line of line numbers: those between the blank line under the
// legend and the one above the counts.
std::string ChartOf(const std::string& printed) {
  const std::size_t start = printed.find("\n\n") + 2;
  // The search starts past the first blank line, so it finds the second. The + 1 keeps the line
  // break that ends the row of line numbers and drops the one that makes the blank line.
  return printed.substr(start, printed.find("\n\n", start) + 1 - start);
}

TEST(PrintedChart, HardLimitsAndALogScale) {
  const Printed clipped =
      Print({"--no-color", "--width", "30", "--height", "11", "--max", "4", "--clip"}, "1\n2\n3\n500\n2\n3\n1\n2\n");
  EXPECT_EQ(clipped.status.code, 0);
  EXPECT_EQ(ChartOf(clipped.output),
            " 4 ┤  ╭╮\n"
            "   ┤ ╭╯│╭╮\n"
            " 2 ┤╭╯ ╰╯│╭\n"
            "   ┼╯    ╰╯\n"
            " 0 ┤\n"
            "   1   5\n")
      << "the spike of 500 drawn at the edge\n" << clipped.output;
  // Each row is one power of ten and a value goes to the nearest by its logarithm: 0.5 and 3 to
  // the row of 1, 700 to 1000, 40 to 100 and 20 to 10. Zero and negative numbers have no
  // logarithm, so the line breaks off after 700 and starts again at 40.
  const Printed log = Print({"--no-color", "--width", "30", "--height", "14", "--log"}, "0.5\n3\n700\n0\n-1\n40\n20\n");
  EXPECT_EQ(log.status.code, 0);
  EXPECT_EQ(ChartOf(log.output),
            " 1000 ┤ ╭╴\n"
            "  100 ┤ │  ╶╮\n"
            "   10 ┤ │   ╰\n"
            "    1 ┼─╯\n"
            "  0.1 ┤\n"
            "      1   5\n")
      << "0 and -1 leave a gap\n" << log.output;
}

TEST(Mistakes, EndWithOneLineAndNoTerminalTouched) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    PtyProcess::Input input;
    int code;
    std::string errors;
  };
  const Case cases[] = {
      {"a bad option", {"--window", "0"}, PtyProcess::Input::Pipe, 2,
       "kaldorex-plot: --window: '0' is not a whole number from 1 to 4096 (see kaldorex-plot --help)\n"},
      {"standard input a terminal", {}, PtyProcess::Input::Pty, 2,
       "kaldorex-plot: standard input is a terminal: pipe numbers into it or name a file (see kaldorex-plot --help)\n"},
      {"a file that cannot be opened", {"/nonexistent/data"}, PtyProcess::Input::Pty, 2,
       "kaldorex-plot: cannot open '/nonexistent/data': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the arguments are copied before the program's path is put in front.
    auto arguments = c.arguments;
    arguments.insert(arguments.begin(), KALDOREX_PLOT_BINARY);
    PtyProcess process({.argv = std::move(arguments), .input = c.input});
    const auto status = process.Wait(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, c.code);
    EXPECT_EQ(process.Stderr(), c.errors);
    EXPECT_EQ(process.TerminalOutput(), "") << "the terminal is not touched";
  }
}

TEST(Mistakes, NoTerminalForKeysIsOneLineAndStatus1) {
  // Standard input is a pipe, so keys can only come from the controlling terminal, and without one
  // opening /dev/tty fails. The pipe is neither written nor closed: the run must end without
  // waiting for data.
  PtyProcess process({.argv = {KALDOREX_PLOT_BINARY},
                      .input = PtyProcess::Input::Pipe,
                      .controllingTerminal = false});
  const auto status = process.Wait(kPatience);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(process.Stderr(), "kaldorex-plot: no terminal to read keys from: open /dev/tty: No such device or address\n");
}

}  // namespace
