/*
 * Turns the command line into checked Settings, or into an Exit with the texts and status for the
 * caller to print. Values that need checking are first taken by CLI11 as plain text, then parsed
 * here by small helpers that return an optional or a variant, so a mistake travels back as a value
 * and the first one found ends the parse. The order matters in places: the file must be stored
 * before the command options are checked against it, and the interval must be known before the
 * default timeout. The terminal and the environment are not asked here; what is known of them
 * comes in through Environment.
 */
#include "plot/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string_view>

#include "plot/screen/printable.h"
#include "plot/input/reader.h"

namespace plot {
namespace {

// Bounds --width and --height. Columns multiplies it by 100 for the largest field number,
// 1,000,000, so a change here moves that limit too.
constexpr std::int64_t kLargestPrintedSize = 10'000;

// A raw string, printed exactly as it is laid out here. Its limits and defaults are typed text
// that does not follow the code: a change to the range in Seconds or to the default timeout in
// TakeCommands needs the same change here.
constexpr std::string_view kUsage =
    R"(Usage: kaldorex-plot [OPTIONS] [FILE]

Plots the numbers read from FILE, or from standard input when FILE is missing or
"-", as a live line chart that fills the terminal. Each line of input is the next
point of every series: its first number belongs to series 1, the second to
series 2, and so on, up to 8 series. Numbers are separated by blanks, tabs,
commas or semicolons; anything that is not a number is skipped and counted, and
"nan" leaves a gap. A first line of words alone, such as a CSV header, names
the series.

Options:
  -t, --title TEXT     title of the chart (default: the input's name)
  -u, --unit TEXT      unit written after each series' last value (a second in
                       the rate view: B/s)
  -l, --label NAME     name of the next series, over the header line's: the
                       first -l names series 1, the second series 2, and so on
  -c, --columns LIST   take only these fields of each line, in this order, as
                       the series: numbers counted from 1, or names the header
                       line gives (e.g. 3,5 or rx_bytes,tx_bytes)
  -w, --window N       show the latest N points resampled to the width (1 to
                       4096) instead of one column per point
      --min X          the value axis reaches at least down to X
      --max Y          the value axis reaches at least up to Y
      --clip           make --min and --max hard limits: values beyond them are
                       drawn at the edge and counted as cut in the legend
      --log            a log scale, base 10: values of 0 and below leave gaps
                       and are counted in the legend
  -r, --rate           plot how fast each series grows: the change since the
                       line before, a second (a decrease leaves a gap)
      --stats          show each series' minimum, mean and maximum on screen in
                       the legend from the start (a printed chart always does)
      --split          draw each series in a chart of its own, with its own axis
                       (with -e, each command's series together), stacked
      --color WHEN     auto (the default): colours only when standard output is
                       a terminal, NO_COLOR is not set and TERM is not dumb;
                       always; or never
      --no-color       the same as --color=never
      --width N        columns of what is printed when standard output is not a
                       terminal (default 80)
      --height N       rows of it, header and counts included (default 24)
      --alert EXPR     NAME>VALUE or NAME<VALUE, NAME a series' name or number:
                       each time the series crosses into that condition, a
                       time-stamped line joins the alerts panel under the chart
                       (repeatable; quote it: --alert '1>90'; a printed chart
                       lists them all after it)
      --bell           ring the terminal's bell on each such crossing
  -e, --exec CMD       run CMD with the shell once a beat instead of reading an
                       input: the numbers of its output are its series, named
                       by its text (repeat -e for more commands; up to 8
                       series in all)
  -n, --interval SECONDS
                       time from one beat to the next (default 1, at least
                       0.05, decimals allowed)
      --timeout SECONDS
                       end a run of a command, with all it started, once it
                       has run this long (default ten beats, but at least 1)
      --samples N      stop after N beats; needed to print a chart of commands
  -h, --help           print this help and exit
      --version        print the version and exit

Keys: q or Esc quits, p pauses the screen (input is still read), r switches the
rate view, s shows or hides the statistics, t splits the chart or puts the
series back together, w writes the screen as plain text to a new file
kaldorex-plot-YYYYmmdd-HHMMSS.txt in the current folder. Keys come from the
terminal, so standard input can be a pipe.
Ctrl+C ends kaldorex-plot and the commands feeding it, as in a shell; Ctrl+Z
suspends them all (fg brings them back).

When standard output is not a terminal, kaldorex-plot reads all of its input and
prints the chart once as text: all of the input, resampled to the width when it
has more points than fit (with -w N, the latest N points).

With -e, each command is run by /bin/sh -c (on Windows cmd.exe /c) at every
beat, its standard input the null device and its standard error captured. Its
numbers, read as input lines are read (with -c, those fields of each line), are
the points of its series. A command still running at its next beat is not
started again and the beat counts as skipped; one that runs past --timeout is
ended with everything it started; a failure (a status other than 0, no number)
leaves a gap, and the footer shows its status and the first line of its standard
error. At most 64 KiB of a run's output is read, the rest counted. Quitting ends
every command still running. -e takes no FILE, and standard input must then
hold no data: a terminal, the null device or closed.
)";

// Nothing is escaped at this point, so text that came from the user has to go through Quoted or
// Printable before it becomes part of `what`.
Exit Mistake(std::string_view what) {
  return {.status = 2, .standardOutput = {}, .standardError = "kaldorex-plot: " + std::string(what) + " (see kaldorex-plot --help)\n"};
}

// The quotes are added around the printable text, so that even an empty value can be seen in a
// message.
std::string Quoted(std::string_view value) { return "'" + Printable(value) + "'"; }

// A whole decimal number from `lowest` to `highest`, nothing else around it.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t lowest, std::int64_t highest) {
  std::int64_t value = 0;
  // from_chars skips no leading blanks and takes no plus sign, whatever the locale. It does take a
  // minus, so "-5" is parsed and then refused by the range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An empty text or a number too large for 64 bits comes back as an error. The check of `end`
  // refuses trailing characters: "12x" stops at the x, short of the end of the text.
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
    return std::nullopt;
  return value;
}

// A name a header line can give a field: a token (no separator in it) that is no number, and no longer
// than the longest token the reader keeps whole.
bool IsFieldName(std::string_view text) {
  // ParseNumber is tested for having a value, not for what the value is, so "0" counts as a
  // number. That keeps a field number refused by the range in Columns from being taken as a name
  // instead.
  if (text.empty() || text.size() > kMaxTokenLength || ParseNumber(text)) return false;
  // The comma is not in this set because Columns has already split the list at commas.
  return text.find_first_of(" \t;\r\n") == std::string_view::npos;
}

// "3,5", "rx_bytes,tx_bytes": fields by their number from 1 or by their header name, at most kMaxSeries.
std::variant<std::vector<Column>, Exit> Columns(std::string_view text) {
  std::vector<Column> columns;
  // With "3,5" the first comma is at 1, the entry is "3" and `at` becomes 2; no further comma is
  // found, so `comma` becomes the size, 3, the entry is "5" and the loop ends. A trailing comma,
  // as in "3,", leaves a last empty entry, which is neither a number nor a name and so a mistake.
  for (std::size_t at = 0;;) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view entry = text.substr(at, comma - at);
    // The number is tried before the name, and 0 falls outside the range because fields count from
    // 1.
    if (const auto field = WholeNumber(entry, 1, kLargestPrintedSize * 100)) {
      columns.push_back({.field = static_cast<std::size_t>(*field), .name = {}});
    } else if (IsFieldName(entry)) {
      // Field 0 marks a column chosen by name, which no numbered column can have.
      columns.push_back({.field = 0, .name = std::string(entry)});
    } else {
      return Mistake("--columns: " + Quoted(text) + " is not a list of field numbers or names such as 3,5 or " +
                     "rx_bytes,tx_bytes");
    }
    if (comma == text.size()) break;
    at = comma + 1;
  }
  // Checked after the loop, so a malformed entry is reported before an excess of fields. A field
  // named twice is kept twice.
  if (columns.size() > kMaxSeries)
    return Mistake("--columns: " + Quoted(text) + " names more than " + std::to_string(kMaxSeries) + " fields");
  return columns;
}

// Seconds from 0.05 to a day, decimals allowed, to the nearest millisecond.
std::optional<std::chrono::milliseconds> Seconds(std::string_view text) {
  const auto value = ParseNumber(text);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!value || !(*value >= 0.05 && *value <= 86'400)) return std::nullopt;
  // The range above keeps the product at 86,400,000 or less, so the rounding cannot overflow;
  // 2.0004 seconds become 2000 ms.
  return std::chrono::milliseconds(std::llround(*value * 1000));
}

// The commands run on a beat (-e) and their timing, checked: all but the commands themselves go with -e.
std::optional<Exit> TakeCommands(Settings& settings, std::vector<std::string> commands, const CLI::Option& interval,
                                 const std::string& intervalText, const CLI::Option& timeout,
                                 const std::string& timeoutText, const CLI::Option& samples,
                                 const std::string& samplesText) {
  // Without -e the timing options are refused rather than ignored. An Option converts to true when
  // it was given on the command line.
  if (commands.empty()) {
    for (const CLI::Option* option : {&interval, &timeout, &samples})
      if (*option) return Mistake(option->get_name() + " is for commands run with -e");
    return std::nullopt;
  }
  // "-" is a file name here as well, so -e together with "-" is refused.
  if (!settings.file.empty()) return Mistake("-e runs commands instead of reading " + Quoted(settings.file) + ": give one or the other");
  // Series past the eighth are skipped, so more commands than series can run (to measure, say); within reason.
  constexpr std::size_t kMostCommands = 64;
  if (commands.size() > kMostCommands) return Mistake("at most " + std::to_string(kMostCommands) + " commands (-e)");
  for (const std::string& command : commands)
    if (command.empty()) return Mistake("-e needs a command");
  // From here on a non-empty `commands` is what makes main run commands instead of opening an
  // input.
  settings.commands = std::move(commands);
  const auto seconds = [](const CLI::Option& option, const std::string& text) -> std::variant<std::chrono::milliseconds, Exit> {
    if (const auto parsed = Seconds(text)) return *parsed;
    return Mistake(option.get_name() + ": " + Quoted(text) + " is not a number of seconds from 0.05 to 86400");
  };
  // Must come before the default timeout, which is worked out from the interval.
  if (interval) {
    auto parsed = seconds(interval, intervalText);
    if (auto* exit = std::get_if<Exit>(&parsed)) return *exit;
    settings.interval = std::get<std::chrono::milliseconds>(parsed);
  }
  // An interval of 2 s gives a timeout of 20 s; one of 0.05 s would give 0.5 s and is raised to 1
  // s. A --timeout given replaces this and may be shorter than either, down to 0.05 s.
  settings.timeout = std::max<std::chrono::milliseconds>(settings.interval * 10, std::chrono::seconds(1));
  if (timeout) {
    auto parsed = seconds(timeout, timeoutText);
    if (auto* exit = std::get_if<Exit>(&parsed)) return *exit;
    settings.timeout = std::get<std::chrono::milliseconds>(parsed);
  }
  if (samples) {
    constexpr std::int64_t kMostSamples = 1'000'000'000;
    // The range starts at 1 because RunCommands reads 0 samples as the option not having been
    // given.
    const auto beats = WholeNumber(samplesText, 1, kMostSamples);
    if (!beats)
      return Mistake("--samples: " + Quoted(samplesText) + " is not a whole number from 1 to " + std::to_string(kMostSamples));
    settings.samples = static_cast<std::uint64_t>(*beats);
  }
  return std::nullopt;
}

// No value means that the word is none of the three, which the caller turns into a mistake. Under
// "auto" an empty NO_COLOR counts as not set.
std::optional<bool> ColorWanted(std::string_view when, const Environment& environment) {
  if (when == "always") return true;
  if (when == "never") return false;
  if (when == "auto") {
    return environment.standardOutputIsTerminal && environment.noColor.empty() && environment.term != "dumb";
  }
  return std::nullopt;
}

std::variant<double, Exit> Bound(std::string_view option, std::string_view text) {
  const auto value = ParseNumber(text);
  // ParseNumber can give NaN, which stands for a gap in the input but cannot bound an axis.
  if (!value || std::isnan(*value)) return Mistake(std::string(option) + ": " + Quoted(text) + " is not a number");
  return *value;
}

}  // namespace

// `arguments` comes without the program's name. An Exit is not always a failure: help and version
// return one with status 0.
std::variant<Settings, Exit> ParseCommandLine(const std::vector<std::string>& arguments,
                                              const Environment& environment) {
  CLI::App app{"", "kaldorex-plot"};
  app.set_help_flag();  // the usage is written here, in its own words
  app.allow_extras();   // unknown options come back as remaining arguments, worded below

  Settings settings;
  // `color` starts as a valid word, so ColorWanted can be called whether or not --color was given.
  std::string title, columns, window, min, max, width, height, color = "auto";
  std::vector<std::string> files, alerts;
  bool help = false, version = false, noColor = false;
  // An option given again replaces its earlier value, so --width 80 --width 100 means 100; by
  // default CLI11 treats the repetition as an error.
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  auto* titleOption = app.add_option("-t,--title", title)->multi_option_policy(last);
  app.add_option("-u,--unit", settings.unit)->multi_option_policy(last);
  // One value for each -l, collected in order. An option filling a vector would otherwise also
  // take the words after it, so in "-l rx data.txt" the file name would become a label.
  app.add_option("-l,--label", settings.labels)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* columnsOption = app.add_option("-c,--columns", columns)->multi_option_policy(last);
  auto* windowOption = app.add_option("-w,--window", window)->multi_option_policy(last);
  auto* minOption = app.add_option("--min", min)->multi_option_policy(last);
  auto* maxOption = app.add_option("--max", max)->multi_option_policy(last);
  app.add_flag("-r,--rate", settings.rate);
  app.add_flag("--stats", settings.stats);
  app.add_flag("--split", settings.split);
  app.add_flag("--clip", settings.clip);
  app.add_flag("--log", settings.log);
  auto* widthOption = app.add_option("--width", width)->multi_option_policy(last);
  auto* heightOption = app.add_option("--height", height)->multi_option_policy(last);
  auto* colorOption = app.add_option("--color", color)->multi_option_policy(last);
  auto* noColorOption = app.add_flag("--no-color", noColor);
  app.add_option("--alert", alerts)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--bell", settings.bell);
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  // A vector, so that a second file name is collected here and gets its own message below.
  app.add_option("file", files);
  std::vector<std::string> commands;
  std::string interval, timeout, samples;
  // One command for each -e, so a word after it is left over as a file and can be reported as a
  // conflict.
  app.add_option("-e,--exec", commands)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* intervalOption = app.add_option("-n,--interval", interval)->multi_option_policy(last);
  auto* timeoutOption = app.add_option("--timeout", timeout)->multi_option_policy(last);
  auto* samplesOption = app.add_option("--samples", samples)->multi_option_policy(last);

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // Its text starts with the option's name: "--title: 1 required TEXT missing".
    const std::string_view text = e.what();
    // ArgumentMismatch is a kind of ParseError, so its handler has to stand before the general
    // one. If the text has no colon, all of it is kept.
    return Mistake(Printable(text.substr(0, text.find(':'))) + " needs a value");
  } catch (const CLI::ParseError& e) {
    return Mistake(Printable(e.what()));
  }

  // Comes before help and version, so an unknown option is reported even beside --help.
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    return Mistake("unknown option " + Quoted(extra));
  }
  // Help and version are answered before any value is checked: "--help --width x" prints the
  // usage.
  if (help) return Exit{.status = 0, .standardOutput = std::string(kUsage), .standardError = {}};
  if (version) return Exit{.status = 0, .standardOutput = "kaldorex-plot " KALDOREX_VERSION "\n", .standardError = {}};
  if (files.size() > 1) return Mistake("one input at most, but both " + Quoted(files[0]) + " and " + Quoted(files[1]) + " are named");
  if (!files.empty()) settings.file = files.front();

  // Assigned only when given, so that the model can fall back on the input's name.
  if (*titleOption) settings.title = title;
  if (settings.labels.size() > kMaxSeries)
    return Mistake("--label: " + std::to_string(settings.labels.size()) + " labels, but at most " + std::to_string(kMaxSeries) + " series");
  if (*columnsOption) {
    auto parsed = Columns(columns);
    if (auto* exit = std::get_if<Exit>(&parsed)) return *exit;
    settings.columns = std::get<std::vector<Column>>(std::move(parsed));
  }
  if (*windowOption) {
    // 0 is refused because PrintChart reads a window of 0 as a wish for the whole input.
    const auto points = WholeNumber(window, 1, static_cast<std::int64_t>(kHistoryCap));
    if (!points)
      return Mistake("--window: " + Quoted(window) + " is not a whole number from 1 to " + std::to_string(kHistoryCap));
    settings.window = static_cast<std::size_t>(*points);
  }
  // The tuples hold pointers, so the copies made by the loop still write into `settings`. An
  // option not given leaves its bound unset.
  for (auto [option, text, bound] : {std::tuple{minOption, &min, &settings.min}, std::tuple{maxOption, &max, &settings.max}}) {
    if (!*option) continue;
    auto parsed = Bound(option->get_name(), *text);
    if (auto* exit = std::get_if<Exit>(&parsed)) return *exit;
    *bound = std::get<double>(parsed);
  }
  // Equal bounds are refused too. The message repeats the bounds as they were typed, not as
  // parsed.
  if (settings.min && settings.max && !(*settings.min < *settings.max))
    return Mistake("--min " + Printable(min) + " is not below --max " + Printable(max));
  if (settings.clip && !settings.min && !settings.max) return Mistake("--clip needs --min or --max, or both");
  if (settings.log) {
    // Only bounds that were given are checked; 0 is refused with the negative values, having no
    // logarithm.
    for (auto [name, text, bound] : {std::tuple{"--min", &min, settings.min}, std::tuple{"--max", &max, settings.max}}) {
      if (bound && !(*bound > 0))
        return Mistake(std::string(name) + " " + Printable(*text) + " is not above 0, as a --log scale needs");
    }
  }
  for (auto [option, text, size] : {std::tuple{widthOption, &width, &settings.width}, std::tuple{heightOption, &height, &settings.height}}) {
    if (!*option) continue;
    const auto parsed = WholeNumber(*text, 1, kLargestPrintedSize);
    if (!parsed)
      return Mistake(option->get_name() + ": " + Quoted(*text) + " is not a whole number from 1 to " +
                     std::to_string(kLargestPrintedSize));
    *size = *parsed;
  }
  // Of --color and --no-color, the one given last counts.
  const std::vector<CLI::Option*> order = app.parse_order();
  // Searches from the back for the later of the two options: "--no-color --color=always" ends with
  // colours, the reverse order without.
  const auto lastColor = std::find_if(order.rbegin(), order.rend(), [&](const CLI::Option* option) {
    return option == colorOption || option == noColorOption;
  });
  // The test against rend() has to come first: with neither option given there is nothing to
  // dereference.
  const bool noColorLast = lastColor != order.rend() && *lastColor == noColorOption;
  // The word is checked even when --no-color wins, so a wrong --color is still a mistake.
  const std::optional<bool> wanted = ColorWanted(color, environment);
  if (!wanted) return Mistake("--color: " + Quoted(color) + " is not auto, always or never");
  settings.color = *wanted && !noColorLast;
  // Needs settings.file to be stored already, since -e and a file exclude each other.
  if (auto exit = TakeCommands(settings, std::move(commands), *intervalOption, interval, *timeoutOption, timeout,
                               *samplesOption, samples))
    return *exit;
  // The order given is kept, because AlertLine::rule is an index into this list. Only the form is
  // checked here; main compares the names with the series of an input.
  for (const std::string& alert : alerts) {
    std::optional<AlertRule> rule = ParseAlert(alert);
    if (!rule) return Mistake("--alert: " + Quoted(alert) + " is not NAME>VALUE or NAME<VALUE, such as 1>90");
    settings.alerts.push_back(std::move(*rule));
  }
  return settings;
}

}  // namespace plot
