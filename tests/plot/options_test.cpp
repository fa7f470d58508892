/*
 * Checks what ParseCommandLine makes of an argument list: either Settings to run with, or an Exit
 * with a status and the texts for standard output and standard error. Tables of command lines
 * drive most of it, and each test asserts which of the two alternatives came back before it takes
 * that one out. Good lines are compared as Settings, mistakes by their exact message. The colour
 * test passes the surroundings in as an Environment value, so it needs no real terminal.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "plot/options.h"

namespace plot {

// Settings as text, so that a failing case shows what differs.
void PrintTo(const Settings& s, std::ostream* out) {
  *out << "title " << testing::PrintToString(s.title) << " unit " << testing::PrintToString(s.unit) << " labels "
       << testing::PrintToString(s.labels) << " columns";
  // Both halves are printed, since a column is given by number or by name: field 10 shows as 10/""
  // and the name rx as 0/"rx".
  for (const Column& column : s.columns) *out << " " << column.field << "/" << testing::PrintToString(column.name);
  *out << " window " << s.window << " min " << testing::PrintToString(s.min) << " max "
       << testing::PrintToString(s.max) << " rate " << s.rate << " size " << s.width << "x" << s.height << " color "
       << s.color << " file " << testing::PrintToString(s.file);
}

namespace {

// Starts from the default Settings, so a case states only what its arguments change. The parameter
// is a plain function pointer: a lambda passed here converts to it only as long as it captures
// nothing.
Settings With(void (*change)(Settings&)) {
  Settings settings;
  change(settings);
  return settings;
}

// The mistake of a --columns value that is no list of fields.
std::string NotColumns(std::string_view value) {
  // The value is quoted as it should appear in the message, not as it was typed: the control
  // character case passes a question mark where its argument has an escape byte.
  return "--columns: '" + std::string(value) + "' is not a list of field numbers or names such as 3,5 or rx_bytes,tx_bytes";
}

Column Field(std::size_t field) { return {.field = field, .name = {}}; }
// Field 0 goes with a column given by name. It cannot be mistaken for a column number, because
// --columns refuses 0, as the "0,2" case among the mistakes shows.
Column Named(std::string name) { return {.field = 0, .name = std::move(name)}; }
// Keeps order and repeats, as --columns must: 10,2,2 gives three columns, the last two alike.
std::vector<Column> Fields(std::initializer_list<std::size_t> fields) {
  std::vector<Column> columns;
  for (const std::size_t field : fields) columns.push_back(Field(field));
  return columns;
}

// The whole Settings are compared, so an option that also changed some other setting would fail
// its case. No Environment is passed, so the default one must leave the colour as a default
// Settings has it.
TEST(CommandLine, GoodCommandLinesGiveTheirSettings) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    Settings expected;
  };
  // Some cases sit on a boundary that has its other side among the mistakes: eight columns or
  // labels pass and nine do not, a window of 1 or 4096 passes and 0 or 4097 does not. A word such
  // as inf is taken as a column name, though nan is refused. The value after --min may start with
  // a dash, so -5 is a number there and not an unknown option.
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
       With([](Settings& s) { s.columns = Fields({10, 2, 2}); })},
      {"eight columns", {"--columns", "1,2,3,4,5,6,7,8"},
       With([](Settings& s) { s.columns = Fields({1, 2, 3, 4, 5, 6, 7, 8}); })},
      {"columns by name", {"-c", "rx_bytes,tx_bytes"},
       With([](Settings& s) { s.columns = {Named("rx_bytes"), Named("tx_bytes")}; })},
      {"names and numbers mixed; a word is a name", {"-c", "x,2,inf"},
       With([](Settings& s) { s.columns = {Named("x"), Field(2), Named("inf")}; })},
      {"labels in series order, an empty one kept", {"-l", "rx", "--label", "", "--label=tx", "data"},
       With([](Settings& s) { s.labels = {"rx", "", "tx"}, s.file = "data"; })},
      {"eight labels", {"-l", "1", "-l", "2", "-l", "3", "-l", "4", "-l", "5", "-l", "6", "-l", "7", "-l", "8"},
       With([](Settings& s) { s.labels = {"1", "2", "3", "4", "5", "6", "7", "8"}; })},
      {"window from 1 to the history's cap", {"-w", "4096"}, With([](Settings& s) { s.window = 4096; })},
      {"window 1", {"--window=1"}, With([](Settings& s) { s.window = 1; })},
      {"bounds, negative and in exponent form", {"--min", "-5", "--max", "1e3"},
       With([](Settings& s) { s.min = -5, s.max = 1000; })},
      {"one bound alone", {"--max=.5"}, With([](Settings& s) { s.max = 0.5; })},
      {"rate, size and no colour", {"-r", "--width", "120", "--height", "40", "--no-color"},
       With([](Settings& s) { s.rate = true, s.width = 120, s.height = 40, s.color = false; })},
      {"--color=never", {"--color=never"}, With([](Settings& s) { s.color = false; })},
      {"flags bundled", {"-rt", "T"}, With([](Settings& s) { s.rate = true, s.title = "T"; })},
      {"statistics from the start", {"--stats"}, With([](Settings& s) { s.stats = true; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments);
    // The text after << is evaluated only when the assertion fails, and then the variant does hold
    // an Exit, so std::get cannot throw here. The parser's own message then says why the line was
    // refused.
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<Exit>(parsed).standardError;
    EXPECT_EQ(std::get<Settings>(parsed), c.expected);
  }
}

// The two options that depend on the bounds. In one case --clip comes before the --max it needs,
// so whether a bound is present can be judged only once all the arguments are read, not when
// --clip is met.
TEST(CommandLine, HardBoundsAndALogScale) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    // An empty optional means that the bound was not given, which differs from a bound of 0: the
    // first case sets min to 0 and expects exactly that.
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
    // Only the part that differs between mistakes; the program's name in front and the hint at
    // --help behind are added in the comparison.
    std::string line;
  };
  // Messages name the long option even when the short one was typed: -t without a value is
  // reported as --title. Bounds are compared as numbers but quoted as typed, so 2 and 2.0 count as
  // equal and the message still says 2.0. A wrong --color value is a mistake even if a later
  // --no-color would have overridden it. An escape byte in a value comes out as a question mark,
  // so that an error message cannot send control sequences to the terminal.
  const Case cases[] = {
      {"unknown option", {"--colour"}, "unknown option '--colour'"},
      {"unknown short option", {"-x", "data"}, "unknown option '-x'"},
      {"an option without its value", {"data", "-t"}, "--title needs a value"},
      {"two inputs", {"a", "b"}, "one input at most, but both 'a' and 'b' are named"},
      {"column 0", {"-c", "0,2"}, NotColumns("0,2")},
      {"a column not whole", {"-c", "1.5"}, NotColumns("1.5")},
      {"a negative column", {"-c", "-1"}, NotColumns("-1")},
      {"nan is no name", {"-c", "nan"}, NotColumns("nan")},
      {"a name with a blank", {"-c", "rx bytes"}, NotColumns("rx bytes")},
      {"a name longer than a field is read", {"-c", std::string(129, 'n')},
       NotColumns(std::string(129, 'n'))},
      {"an empty column", {"-c", "1,,2"}, NotColumns("1,,2")},
      {"a trailing comma", {"-c", "1,"}, NotColumns("1,")},
      {"nine columns", {"-c", "1,2,3,4,5,6,7,8,x"}, "--columns: '1,2,3,4,5,6,7,8,x' names more than 8 fields"},
      {"nine labels", {"-l1", "-l2", "-l3", "-l4", "-l5", "-l6", "-l7", "-l8", "-l9"},
       "--label: 9 labels, but at most 8 series"},
      {"a label without its name", {"data", "-l"}, "--label needs a value"},
      {"colour neither auto, always nor never", {"--color=yes"}, "--color: 'yes' is not auto, always or never"},
      {"a wrong colour even when --no-color follows", {"--color", "sometimes", "--no-color"},
       "--color: 'sometimes' is not auto, always or never"},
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
      {"a control character in a value is not echoed", {"-c", "1,\x1b[2J x"}, NotColumns("1,?[2J x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
    const Exit& exit = std::get<Exit>(parsed);
    EXPECT_EQ(exit.status, 2);
    // Standard output stays empty, so a program that reads it through a pipe never takes an error
    // text for output.
    EXPECT_EQ(exit.standardOutput, "");
    // Compared whole, with its single line break at the end, so extra text or a second line would
    // fail too.
    EXPECT_EQ(exit.standardError, "kaldorex-plot: " + c.line + " (see kaldorex-plot --help)\n");
  }
}

// Colour by --color and the surroundings: auto colours only a terminal, and not when NO_COLOR says no or
// the terminal is dumb; always and never hold whatever the surroundings; of --color and --no-color the last
// given counts.
TEST(CommandLine, ColourFollowsTheOptionAndWithAutoTheTerminalAndEnvironment) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    Environment environment;
    bool color;
  };
  // Most of these differ from the plain terminal in one respect, so that a changed result points
  // to its cause; emptyNoColor also has another TERM. A member left as {} stands for a variable
  // that is not set, and "" for one that is set but empty.
  const Environment terminal{.standardOutputIsTerminal = true, .noColor = {}, .term = "xterm-256color"};
  const Environment file{.standardOutputIsTerminal = false, .noColor = {}, .term = "xterm-256color"};
  const Environment noColor{.standardOutputIsTerminal = true, .noColor = "1", .term = "xterm-256color"};
  const Environment emptyNoColor{.standardOutputIsTerminal = true, .noColor = "", .term = "xterm"};
  const Environment dumb{.standardOutputIsTerminal = true, .noColor = {}, .term = "dumb"};
  const Environment noTerm{.standardOutputIsTerminal = true, .noColor = {}, .term = {}};
  // The cases with always use surroundings in which auto gives no colour, and those with never or
  // --no-color alone use the terminal, where auto gives it. Each result therefore comes from the
  // option and not from the surroundings. The pairs are tried in both orders to show that the last
  // one decides.
  const Case cases[] = {
      {"a terminal", {}, terminal, true},
      {"auto said", {"--color", "auto"}, terminal, true},
      {"a file or a pipe", {}, file, false},
      {"NO_COLOR set", {}, noColor, false},
      {"NO_COLOR empty counts as unset", {}, emptyNoColor, true},
      {"TERM dumb", {}, dumb, false},
      {"no TERM", {}, noTerm, true},
      {"always: a file too", {"--color=always"}, file, true},
      {"always: over NO_COLOR", {"--color=always"}, noColor, true},
      {"always: over TERM dumb", {"--color=always"}, dumb, true},
      {"never: a terminal too", {"--color=never"}, terminal, false},
      {"--no-color", {"--no-color"}, terminal, false},
      {"--no-color, then --color", {"--no-color", "--color=always"}, file, true},
      {"--color, then --no-color", {"--color=always", "--no-color"}, file, false},
      {"the last --color", {"--color=never", "--color=always"}, file, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseCommandLine(c.arguments, c.environment);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<Exit>(parsed).standardError;
    EXPECT_EQ(std::get<Settings>(parsed).color, c.color);
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatus0) {
  // The last list puts --help between other valid arguments: it still ends in the help text, not
  // in Settings with a title and a file. The first element spells out its type because the loop
  // deduces the element type from it; the bare braces after it then convert to that type.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, {"--help"}, {"-t", "x", "--help", "data"}}) {
    const auto parsed = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
    const Exit& exit = std::get<Exit>(parsed);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.standardError, "");
    // The help text is pinned only at its first line and by the options it must mention, so its
    // wording can change freely. A new option needs its name added to the list below to be
    // covered, and a name counts as found wherever it stands in the text.
    EXPECT_TRUE(exit.standardOutput.starts_with("Usage: kaldorex-plot [OPTIONS] [FILE]\n")) << exit.standardOutput;
    for (const std::string_view option : {"--title", "--unit", "--label", "--columns", "--window", "--min", "--max",
                                          "--clip", "--log", "--rate", "--stats", "--color", "--width", "--height",
                                          "--no-color", "--exec", "--interval", "--timeout", "--samples", "--version"})
      EXPECT_NE(exit.standardOutput.find(option), std::string::npos) << option;
  }
  const auto parsed = ParseCommandLine({"--version"});
  ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
  // The version is joined to the text around it by the compiler, which works only while
  // KALDOREX_VERSION expands to a string literal. The whole Exit is compared, status and empty
  // standard error included.
  EXPECT_EQ(std::get<Exit>(parsed), (Exit{.status = 0, .standardOutput = "kaldorex-plot " KALDOREX_VERSION "\n",
                                          .standardError = ""}));
}

}  // namespace
}  // namespace plot
