// The work floor: the least a program can spend showing the dashboard with this project's own work. One
// thread sleeps to each tick, runs the dashboard's Update, View and frame building for it, and writes the
// paint in one write: no loop, no second thread, no paint slots. bench/run-dashboard --versus-floor runs it
// beside the dashboard and the byte floor, in a terminal of the same size.
//
//     work_floor

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "dashboard/model.h"
#include "write_all.h"
#include "ui/text/frame.h"

int main() {
  winsize window{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0) {
    std::fprintf(stderr, "work_floor: standard output is not a terminal: %s\n", std::strerror(errno));
    return 2;
  }
  const ui::TerminalSize size{window.ws_col, window.ws_row};
  dashboard::model m = dashboard::Update(dashboard::StartingModel(), ui::WindowSizeMsg{size.columns, size.rows}).first;
  ui::PaintMemory memory;
  std::string frame;
  // Each tick's command is due 100 ms after the start of the Update that made it, as in the dashboard.
  auto made = std::chrono::steady_clock::now();
  for (std::optional<dashboard::Command> tick = dashboard::Init(); tick;) {
    const auto& timer = std::get<dashboard::Command::Timer>(tick->Which());
    std::this_thread::sleep_until(made + timer.delay);
    made = std::chrono::steady_clock::now();
    auto [next, command] = dashboard::Update(std::move(m), timer.fire(std::chrono::system_clock::now()));
    m = std::move(next);
    tick = std::move(command);
    frame.clear();
    if (ui::AppendFrame(frame, dashboard::View(m), size, memory) && !bench::WriteAll(frame)) {
      // The terminal closing under it is how a run normally ends; anything else is worth a line.
      if (errno == EIO) return 0;
      std::fprintf(stderr, "work_floor: writing the screen: %s\n", std::strerror(errno));
      return 1;
    }
  }
}
