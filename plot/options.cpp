#include "plot/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "plot/printable.h"
#include "plot/reader.h"

namespace plot {
namespace {

constexpr std::int64_t kLargestPrintedSize = 10'000;

constexpr std::string_view kUsage =
    R"(Usage: kaldorex-plot [OPTIONS] [FILE]

Plots the numbers read from FILE, or from standard input when FILE is missing or
"-", as a live line chart that fills the terminal. Each line of input is the next
point of every series: its first number belongs to series 1, the second to
series 2, and so on, up to 8 series. Numbers are separated by blanks, tabs,
commas or semicolons; anything that is not a number is skipped and counted, and
"nan" leaves a gap.

Options:
  -t, --title TEXT     title of the chart (default: the input's name)
  -u, --unit TEXT      unit written after each series' last value
  -c, --columns LIST   take only these fields of each line, counted from 1, in
                       this order, as the series (e.g. 3,5)
  -w, --window N       show the latest N points resampled to the width (1 to
                       4096) instead of one column per point
      --min X          the value axis reaches at least down to X
      --max Y          the value axis reaches at least up to Y
  -r, --rate           plot how fast each series grows: the change since the
                       line before, a second (a decrease leaves a gap)
      --width N        columns of the chart printed when standard output is not
                       a terminal (default 80)
      --height N       rows of that chart (default 24)
      --no-color       no colours in that chart
  -h, --help           print this help and exit
      --version        print the version and exit

Keys: q or Esc quits, p pauses the screen (input is still read), r switches the
rate view. Keys come from the terminal, so standard input can be a pipe.
Ctrl+C ends kaldorex-plot and the commands feeding it, as in a shell; Ctrl+Z
suspends them all (fg brings them back).

When standard output is not a terminal, kaldorex-plot reads all of its input and
prints the chart once as text.
)";

Exit Mistake(std::string_view what) {
  return {.status = 2, .standardOutput = {}, .standardError = "kaldorex-plot: " + std::string(what) + " (see kaldorex-plot --help)\n"};
}

std::string Quoted(std::string_view value) { return "'" + Printable(value) + "'"; }

// A whole decimal number from `lowest` to `highest`, nothing else around it.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t lowest, std::int64_t highest) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
    return std::nullopt;
  return value;
}

// "3,5": field numbers from 1, comma-separated, at most kMaxSeries of them.
std::variant<std::vector<std::size_t>, Exit> Columns(std::string_view text) {
  std::vector<std::size_t> columns;
  for (std::size_t at = 0;;) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const auto field = WholeNumber(text.substr(at, comma - at), 1, kLargestPrintedSize * 100);
    if (!field) return Mistake("--columns: " + Quoted(text) + " is not a list of field numbers such as 3,5");
    columns.push_back(static_cast<std::size_t>(*field));
    if (comma == text.size()) break;
    at = comma + 1;
  }
  if (columns.size() > kMaxSeries)
    return Mistake("--columns: " + Quoted(text) + " names more than " + std::to_string(kMaxSeries) + " fields");
  return columns;
}

std::variant<double, Exit> Bound(std::string_view option, std::string_view text) {
  const auto value = ParseNumber(text);
  if (!value || std::isnan(*value)) return Mistake(std::string(option) + ": " + Quoted(text) + " is not a number");
  return *value;
}

}  // namespace

std::variant<Settings, Exit> ParseCommandLine(const std::vector<std::string>& arguments) {
  CLI::App app{"", "kaldorex-plot"};
  app.set_help_flag();  // the usage is written here, in its own words
  app.allow_extras();   // unknown options come back as remaining arguments, worded below

  Settings settings;
  std::string title, columns, window, min, max, width, height;
  std::vector<std::string> files;
  bool help = false, version = false, noColor = false;
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  auto* titleOption = app.add_option("-t,--title", title)->multi_option_policy(last);
  app.add_option("-u,--unit", settings.unit)->multi_option_policy(last);
  auto* columnsOption = app.add_option("-c,--columns", columns)->multi_option_policy(last);
  auto* windowOption = app.add_option("-w,--window", window)->multi_option_policy(last);
  auto* minOption = app.add_option("--min", min)->multi_option_policy(last);
  auto* maxOption = app.add_option("--max", max)->multi_option_policy(last);
  app.add_flag("-r,--rate", settings.rate);
  auto* widthOption = app.add_option("--width", width)->multi_option_policy(last);
  auto* heightOption = app.add_option("--height", height)->multi_option_policy(last);
  app.add_flag("--no-color", noColor);
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("file", files);

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // Its text starts with the option's name: "--title: 1 required TEXT missing".
    const std::string_view text = e.what();
    return Mistake(Printable(text.substr(0, text.find(':'))) + " needs a value");
  } catch (const CLI::ParseError& e) {
    return Mistake(Printable(e.what()));
  }

  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    return Mistake("unknown option " + Quoted(extra));
  }
  if (help) return Exit{.status = 0, .standardOutput = std::string(kUsage), .standardError = {}};
  if (version) return Exit{.status = 0, .standardOutput = "kaldorex-plot " KALDOREX_VERSION "\n", .standardError = {}};
  if (files.size() > 1) return Mistake("one input at most, but both " + Quoted(files[0]) + " and " + Quoted(files[1]) + " are named");
  if (!files.empty()) settings.file = files.front();

  if (*titleOption) settings.title = title;
  if (*columnsOption) {
    auto parsed = Columns(columns);
    if (auto* exit = std::get_if<Exit>(&parsed)) return *exit;
    settings.columns = std::get<std::vector<std::size_t>>(std::move(parsed));
  }
  if (*windowOption) {
    const auto points = WholeNumber(window, 1, static_cast<std::int64_t>(kHistoryCap));
    if (!points)
      return Mistake("--window: " + Quoted(window) + " is not a whole number from 1 to " + std::to_string(kHistoryCap));
    settings.window = static_cast<std::size_t>(*points);
  }
  for (auto [option, text, bound] : {std::tuple{minOption, &min, &settings.min}, std::tuple{maxOption, &max, &settings.max}}) {
    if (!*option) continue;
    auto parsed = Bound(option->get_name(), *text);
    if (auto* exit = std::get_if<Exit>(&parsed)) return *exit;
    *bound = std::get<double>(parsed);
  }
  if (settings.min && settings.max && !(*settings.min < *settings.max))
    return Mistake("--min " + Printable(min) + " is not below --max " + Printable(max));
  for (auto [option, text, size] : {std::tuple{widthOption, &width, &settings.width}, std::tuple{heightOption, &height, &settings.height}}) {
    if (!*option) continue;
    const auto parsed = WholeNumber(*text, 1, kLargestPrintedSize);
    if (!parsed)
      return Mistake(option->get_name() + ": " + Quoted(*text) + " is not a whole number from 1 to " +
                     std::to_string(kLargestPrintedSize));
    *size = *parsed;
  }
  settings.color = !noColor;
  return settings;
}

}  // namespace plot
