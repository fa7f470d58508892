// The cost floor of showing a screen ten times a second: one thread that sleeps to each 100 ms tick and
// writes one screen's worth of bytes to standard output in one write. bench/run-dashboard runs it beside
// the dashboard, in a terminal of the same size, with the bytes the dashboard writes per tick, so whatever
// the dashboard costs beyond this is the price of its own design.
//
//     floor [--bytes N] [--paint-delay-ms M] [--ticks-from-input 1]
//
// --bytes N             bytes written per tick, the cursor-home sequence included (default 1200)
// --paint-delay-ms M    wake at the tick, then again M ms later to write: two wake-ups a tick, like a loop
//                       that paints on a grid of its own (default 0: write at the tick)
// --ticks-from-input 1  no clock: a tick is each read of standard input that gives bytes, so that the
//                       wake-up is a pipe's, as for a program plotting what a pipe brings; ends with it

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "write_all.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTick{100};
constexpr std::string_view kCursorHome = "\x1b[H";

struct Settings {
  std::size_t bytes = 1200;
  std::chrono::milliseconds paintDelay{0};
  bool ticksFromInput = false;
};

std::optional<long> ParseCount(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<Settings> ParseArguments(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 == argc) return std::nullopt;
    const std::optional<long> value = ParseCount(argv[++i]);
    if (!value) return std::nullopt;
    if (name == "--bytes") {
      settings.bytes = static_cast<std::size_t>(*value);
    } else if (name == "--paint-delay-ms") {
      // The paint belongs to its own tick.
      if (*value >= kTick.count()) return std::nullopt;
      settings.paintDelay = std::chrono::milliseconds(*value);
    } else if (name == "--ticks-from-input") {
      settings.ticksFromInput = *value != 0;
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

/// Cursor home, then printable text up to `bytes` in all: what a terminal does with it costs what a
/// repaint of plain screen text costs.
std::string ScreenText(std::size_t bytes) {
  std::string text(kCursorHome.substr(0, bytes));
  while (text.size() < bytes) text += static_cast<char>('!' + text.size() % ('~' - '!' + 1));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> settings = ParseArguments(argc, argv);
  if (!settings) {
    std::fprintf(stderr, "usage: floor [--bytes N] [--paint-delay-ms M, below %lld] [--ticks-from-input 1]\n",
                 static_cast<long long>(kTick.count()));
    return 2;
  }
  const std::string screen = ScreenText(settings->bytes);
  const auto paint = [&screen]() -> std::optional<int> {
    if (bench::WriteAll(screen)) return std::nullopt;
    // The terminal closing under it is how a run normally ends; anything else is worth a line.
    if (errno == EIO) return 0;
    std::fprintf(stderr, "floor: writing the screen: %s\n", std::strerror(errno));
    return 1;
  };
  if (settings->ticksFromInput) {
    char input[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, input, sizeof input);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return got == 0 ? 0 : 1;
      if (const auto ended = paint()) return *ended;
    }
  }
  // Absolute deadlines: the ticks keep their grid however long a write takes.
  for (Clock::time_point tick = Clock::now() + kTick;; tick += kTick) {
    std::this_thread::sleep_until(tick);
    if (settings->paintDelay.count() > 0) std::this_thread::sleep_until(tick + settings->paintDelay);
    if (const auto ended = paint()) return *ended;
  }
}
