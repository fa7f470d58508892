// The command line of commands run on a beat: -e, -n, --timeout, --samples.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plot/options.h"

namespace plot {
namespace {

using namespace std::chrono_literals;

// "-e true", `count` times.
std::vector<std::string> Trues(std::size_t count) {
  std::vector<std::string> arguments;
  // The option and its command are two separate arguments, so 64 repeats give 128 strings. The
  // repeats also check that equal commands are not folded into one.
  for (std::size_t i = 0; i < count; ++i) arguments.insert(arguments.end(), {"-e", "true"});
  return arguments;
}

// A timeout that is not given comes out as ten intervals but no less than one second: 0.5 s gives
// 5 s, while 0.05 s would give 500 ms and is raised to 1 s. One that is given stands as it is,
// even below the interval, as 250 ms with a beat of 5 s shows.
TEST(CommandLineOfCommands, GoodCommandLinesGiveTheCommandsAndTheirTiming) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    std::vector<std::string> commands;
    std::chrono::milliseconds interval;
    std::chrono::milliseconds timeout;
    // Reads 0 when --samples is not given; the option itself refuses 0, so the two cannot be mixed
    // up.
    std::uint64_t samples;
  };
  const Case cases[] = {
      {"one command: a beat a second, ten beats to run", {"-e", "uptime"}, {"uptime"}, 1s, 10s, 0},
      {"commands in order, short and long", {"-e", "a b", "--exec", "c", "--exec=d"}, {"a b", "c", "d"}, 1s, 10s, 0},
      {"a decimal interval", {"-e", "a", "-n", "0.5"}, {"a"}, 500ms, 5s, 0},
      {"the shortest interval, whose ten beats are less than a second", {"-e", "a", "--interval", "0.05"}, {"a"}, 50ms,
       1s, 0},
      {"an interval in exponent form", {"-e", "a", "-n", "1e-1"}, {"a"}, 100ms, 1s, 0},
      {"a timeout and samples", {"-e", "a", "--timeout", "2.5", "--samples", "30"}, {"a"}, 1s, 2500ms, 30},
      {"a timeout shorter than the beat", {"-e", "a", "-n", "5", "--timeout", "0.25"}, {"a"}, 5s, 250ms, 0},
      {"more commands than series", Trues(64), std::vector<std::string>(64, "true"), 1s, 10s, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments);
    // The streamed std::get<Exit> is evaluated only when the assertion fails, so it cannot throw
    // on a parse that gave Settings.
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<Exit>(parsed).standardError;
    const Settings& settings = std::get<Settings>(parsed);
    EXPECT_EQ(settings.commands, c.commands);
    EXPECT_EQ(settings.interval, c.interval);
    EXPECT_EQ(settings.timeout, c.timeout);
    EXPECT_EQ(settings.samples, c.samples);
    EXPECT_EQ(settings.file, "");
  }
}

TEST(CommandLineOfCommands, MistakesEndWithOneLineAndStatus2) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    // Only the part that differs between cases; the check below adds the program's name before it
    // and the hint and line break after it.
    std::string_view line;
  };
  // Some values sit just past the limits that the good cases reach: 65 commands against 64, 0.04 s
  // against 0.05 s.
  const Case cases[] = {
      {"an interval without commands", {"-n", "1"}, "--interval is for commands run with -e"},
      {"samples without commands", {"--samples", "3", "data"}, "--samples is for commands run with -e"},
      {"a file as well", {"-e", "a", "data"}, "-e runs commands instead of reading 'data': give one or the other"},
      {"an empty command", {"-e", ""}, "-e needs a command"},
      {"65 commands", Trues(65), "at most 64 commands (-e)"},
      {"an interval too short", {"-e", "a", "-n", "0.04"}, "--interval: '0.04' is not a number of seconds from 0.05 to 86400"},
      {"an interval not a number", {"-e", "a", "-n", "nan"}, "--interval: 'nan' is not a number of seconds from 0.05 to 86400"},
      {"a timeout of 0", {"-e", "a", "--timeout", "0"}, "--timeout: '0' is not a number of seconds from 0.05 to 86400"},
      {"samples 0", {"-e", "a", "--samples", "0"}, "--samples: '0' is not a whole number from 1 to 1000000000"},
      {"samples not whole", {"-e", "a", "--samples", "1.5"}, "--samples: '1.5' is not a whole number from 1 to 1000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments);
    // Ends the whole test, later cases included, since std::get<Exit> would throw on accepted
    // arguments.
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
    const Exit& exit = std::get<Exit>(parsed);
    EXPECT_EQ(exit.status, 2);
    // The whole text is compared, so a second line fails too. The copy is needed because + does
    // not join a literal and a string_view.
    EXPECT_EQ(exit.standardError, "kaldorex-plot: " + std::string(c.line) + " (see kaldorex-plot --help)\n");
  }
}

TEST(CommandLineOfCommands, HelpNamesTheOptions) {
  const auto parsed = ParseCommandLine({"--help"});
  ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
  for (const std::string_view option : {"--exec", "--interval", "--timeout", "--samples", "/bin/sh -c"})
    EXPECT_NE(std::get<Exit>(parsed).standardOutput.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace plot
