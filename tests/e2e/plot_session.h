#pragma once
// kaldorex-plot as the end-to-end tests run it: live in a pseudo-terminal whose screen is read back through a
// terminal emulator, or printed, its standard output a pipe. For tests built with KALDOREX_PLOT_BINARY.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/session.h"

namespace plot_session {

using namespace std::chrono_literals;
using testsupport::PtyProcess;

inline constexpr auto kPatience = 5s;
// The series' colours: blue, red, green.
inline constexpr int kBlue = 33;
inline constexpr int kRed = 160;
inline constexpr int kGreen = 34;

/// kaldorex-plot with `arguments` on a terminal of `columns` x `rows`; its standard input `input`: a pipe the
/// test writes into (Send), or the terminal too.
class Plotter : public testsupport::TerminalSession {
 public:
  explicit Plotter(std::vector<std::string> arguments = {}, PtyProcess::Input input = PtyProcess::Input::Pipe,
                   int columns = 80, int rows = 24)
      : TerminalSession(Options(std::move(arguments), input, columns, rows)) {}

  void Send(std::string_view lines) { Process().WriteInput(lines); }

 private:
  static PtyProcess::Options Options(std::vector<std::string> arguments, PtyProcess::Input input, int columns,
                                     int rows) {
    arguments.insert(arguments.begin(), KALDOREX_PLOT_BINARY);
    return {.argv = std::move(arguments), .columns = columns, .rows = rows, .input = input};
  }
};

/// What a run wrote to its standard output and its standard error, and how it ended.
struct Printed {
  std::string output;
  std::string errors;
  testsupport::ExitStatus status;
};

/// Variables set (or, set empty, left empty) for a run.
using Environment = std::vector<std::pair<std::string, std::string>>;

/// kaldorex-plot with `arguments`, its standard output a pipe, until it ends; its standard input `input`
/// written into a pipe and closed, or of the `kind` given. The terminal must never be touched.
inline Printed Print(std::vector<std::string> arguments, std::string_view input,
                     PtyProcess::Input kind = PtyProcess::Input::Pipe, Environment environment = {}) {
  arguments.insert(arguments.begin(), KALDOREX_PLOT_BINARY);
  PtyProcess process({.argv = std::move(arguments),
                      .input = kind,
                      .output = PtyProcess::Output::Pipe,
                      .env = std::move(environment)});
  if (kind == PtyProcess::Input::Pipe) {
    process.WriteInput(input);
    process.CloseInput();
  }
  const auto status = process.Wait(kPatience);
  EXPECT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(process.TerminalOutput(), "") << "the terminal is never touched";
  return {process.Output(), process.Stderr(), status.value_or(testsupport::ExitStatus{})};
}

}  // namespace plot_session
