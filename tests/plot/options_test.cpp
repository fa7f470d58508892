#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plot/options.h"

namespace plot {
namespace {

Settings With(void (*change)(Settings&)) {
  Settings settings;
  change(settings);
  return settings;
}

TEST(CommandLine, GoodCommandLinesGiveTheirSettings) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    Settings expected;
  };
  const Case cases[] = {
      {"nothing: standard input, every number, 80 x 24 in colour", {}, Settings{}},
      {"a file", {"data.txt"}, With([](Settings& s) { s.file = "data.txt"; })},
      {"- is standard input", {"-"}, With([](Settings& s) { s.file = "-"; })},
      {"a file after --, even one that looks like an option", {"--", "-x"}, With([](Settings& s) { s.file = "-x"; })},
      {"title and unit, short and long", {"-t", "CPU", "--unit=%"},
       With([](Settings& s) { s.title = "CPU", s.unit = "%"; })},
      {"an empty title is a title", {"--title", ""}, With([](Settings& s) { s.title = ""; })},
      {"the last of a repeated option wins", {"-t", "a", "-t", "b"}, With([](Settings& s) { s.title = "b"; })},
      {"columns in the order given, repeats kept", {"-c", "10,2,2"},
       With([](Settings& s) { s.columns = {10, 2, 2}; })},
      {"eight columns", {"--columns", "1,2,3,4,5,6,7,8"},
       With([](Settings& s) { s.columns = {1, 2, 3, 4, 5, 6, 7, 8}; })},
      {"window from 1 to the history's cap", {"-w", "4096"}, With([](Settings& s) { s.window = 4096; })},
      {"window 1", {"--window=1"}, With([](Settings& s) { s.window = 1; })},
      {"bounds, negative and in exponent form", {"--min", "-5", "--max", "1e3"},
       With([](Settings& s) { s.min = -5, s.max = 1000; })},
      {"one bound alone", {"--max=.5"}, With([](Settings& s) { s.max = 0.5; })},
      {"rate, size and no colour", {"-r", "--width", "120", "--height", "40", "--no-color"},
       With([](Settings& s) { s.rate = true, s.width = 120, s.height = 40, s.color = false; })},
      {"flags bundled", {"-rt", "T"}, With([](Settings& s) { s.rate = true, s.title = "T"; })},
      {"statistics from the start", {"--stats"}, With([](Settings& s) { s.stats = true; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<Exit>(parsed).standardError;
    EXPECT_EQ(std::get<Settings>(parsed), c.expected);
  }
}

TEST(CommandLine, HardBoundsAndALogScale) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    std::optional<double> min;
    std::optional<double> max;
    bool clip;
    bool log;
  };
  const Case cases[] = {
      {"hard bounds", {"--min", "0", "--max", "100", "--clip"}, 0, 100, true, false},
      {"one hard bound", {"--clip", "--max", "5"}, std::nullopt, 5, true, false},
      {"a log scale", {"--log"}, std::nullopt, std::nullopt, false, true},
      {"a log scale with positive bounds, hard", {"--log", "--min", "1e-3", "--max", "1e3", "--clip"}, 1e-3, 1e3, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<Exit>(parsed).standardError;
    Settings expected;
    expected.min = c.min;
    expected.max = c.max;
    expected.clip = c.clip;
    expected.log = c.log;
    EXPECT_EQ(std::get<Settings>(parsed), expected);
  }
}

TEST(CommandLine, MistakesEndWithOneLineOnStandardErrorAndStatus2) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    std::string_view line;
  };
  const Case cases[] = {
      {"unknown option", {"--colour"}, "unknown option '--colour'"},
      {"unknown short option", {"-x", "data"}, "unknown option '-x'"},
      {"an option without its value", {"data", "-t"}, "--title needs a value"},
      {"two inputs", {"a", "b"}, "one input at most, but both 'a' and 'b' are named"},
      {"columns not numbers", {"--columns", "x"}, "--columns: 'x' is not a list of field numbers such as 3,5"},
      {"column 0", {"-c", "0,2"}, "--columns: '0,2' is not a list of field numbers such as 3,5"},
      {"an empty column", {"-c", "1,,2"}, "--columns: '1,,2' is not a list of field numbers such as 3,5"},
      {"a trailing comma", {"-c", "1,"}, "--columns: '1,' is not a list of field numbers such as 3,5"},
      {"nine columns", {"-c", "1,2,3,4,5,6,7,8,9"}, "--columns: '1,2,3,4,5,6,7,8,9' names more than 8 fields"},
      {"window 0", {"--window", "0"}, "--window: '0' is not a whole number from 1 to 4096"},
      {"window past the cap", {"-w", "4097"}, "--window: '4097' is not a whole number from 1 to 4096"},
      {"window not whole", {"-w", "2.5"}, "--window: '2.5' is not a whole number from 1 to 4096"},
      {"min not a number", {"--min", "low"}, "--min: 'low' is not a number"},
      {"max inf", {"--max", "inf"}, "--max: 'inf' is not a number"},
      {"max nan", {"--max", "nan"}, "--max: 'nan' is not a number"},
      {"min above max", {"--min", "5", "--max", "1"}, "--min 5 is not below --max 1"},
      {"min equal to max", {"--min", "2", "--max", "2.0"}, "--min 2 is not below --max 2.0"},
      {"clip without a bound", {"--clip"}, "--clip needs --min or --max, or both"},
      {"a log scale below 0", {"--log", "--min", "-1"}, "--min -1 is not above 0, as a --log scale needs"},
      {"a log scale up to 0", {"--max", "0", "--log"}, "--max 0 is not above 0, as a --log scale needs"},
      {"width 0", {"--width", "0"}, "--width: '0' is not a whole number from 1 to 10000"},
      {"height too large", {"--height", "10001"}, "--height: '10001' is not a whole number from 1 to 10000"},
      {"a control character in a value is not echoed", {"-c", "\x1b[2J"},
       "--columns: '?[2J' is not a list of field numbers such as 3,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
    const Exit& exit = std::get<Exit>(parsed);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.standardOutput, "");
    EXPECT_EQ(exit.standardError, "kaldorex-plot: " + std::string(c.line) + " (see kaldorex-plot --help)\n");
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatus0) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, {"--help"}, {"-t", "x", "--help", "data"}}) {
    const auto parsed = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
    const Exit& exit = std::get<Exit>(parsed);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.standardError, "");
    EXPECT_TRUE(exit.standardOutput.starts_with("Usage: kaldorex-plot [OPTIONS] [FILE]\n")) << exit.standardOutput;
    for (const std::string_view option : {"--title", "--unit", "--columns", "--window", "--min", "--max", "--clip",
                                          "--log", "--rate", "--width", "--height", "--no-color", "--version"})
      EXPECT_NE(exit.standardOutput.find(option), std::string::npos) << option;
  }
  const auto parsed = ParseCommandLine({"--version"});
  ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
  EXPECT_EQ(std::get<Exit>(parsed), (Exit{.status = 0, .standardOutput = "kaldorex-plot " KALDOREX_VERSION "\n",
                                          .standardError = ""}));
}

}  // namespace
}  // namespace plot
