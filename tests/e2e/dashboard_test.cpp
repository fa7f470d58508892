// The real dashboard in a pseudo-terminal, its screen read back through a terminal emulator.
// These tests check the screen's structure, never the random prices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dashboard/dashboard_screens.h"
#include "tests/e2e/dashboard_session.h"
#include "tests/support/screen.h"
#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Screen;

// How long the dashboard may take to show what a test waits for.
constexpr auto kPatience = 3s;
constexpr int kBlue = 12;
constexpr int kGreen = 2;
// The fixed texts of the dashboard as the terminal shows them.
const std::string kShownHeaderStart = dashboard_screens::Shown(dashboard_screens::kHeaderStart);
const std::string kShownFooterStart = dashboard_screens::Shown(dashboard_screens::kFooterStart);
const std::string kShownPanelTitle = dashboard_screens::Shown(dashboard_screens::kPanelTitle);

// A running dashboard and the emulated terminal it paints on.
class Dashboard : public testsupport::DashboardSession {
 public:
  Dashboard(int columns, int rows) : DashboardSession({.columns = columns, .rows = rows}) {}
};

// Cells of a row of box-drawing glyphs and ASCII: one per UTF-8 character.
std::size_t Cells(std::string_view text) {
  std::size_t cells = 0;
  for (unsigned char byte : text) cells += (byte & 0xC0) != 0x80;
  return cells;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Rows of the chart: a value label, a space, then the axis glyph.
std::vector<int> ChartRows(const Screen& screen) {
  static const std::regex label(R"(^ *-?[0-9]+(\.[0-9]+)? [┤┼])");
  std::vector<int> rows;
  for (int row = 0; row < screen.Height(); ++row)
    if (std::regex_search(screen.Row(row), label)) rows.push_back(row);
  return rows;
}

int FooterRow(const Screen& screen) {
  for (int row = screen.Height() - 1; row >= 0; --row)
    if (StartsWith(screen.Row(row), kShownFooterStart)) return row;
  return -1;
}

bool ShowsDashboard(const Screen& screen) {
  return StartsWith(screen.Row(0), kShownHeaderStart) && ChartRows(screen).size() >= 2 &&
         FooterRow(screen) > 0;
}

// The foreground colours of the chart's line glyphs (everything right of the axis).
std::vector<int> LineColours(const Screen& screen) {
  std::vector<int> colours;
  for (int row : ChartRows(screen)) {
    const std::string text = screen.Row(row);
    const auto axis = text.find_first_of("\xe2");  // the axis glyph is the first multibyte character
    const int first_data_cell = static_cast<int>(axis) + 1;
    for (int column = first_data_cell; column < screen.Width(); ++column) {
      const int colour = screen.Foreground(row, column);
      if (colour != -1) colours.push_back(colour);
    }
  }
  return colours;
}

bool AllAre(const std::vector<int>& colours, int expected) {
  if (colours.empty()) return false;
  for (int colour : colours)
    if (colour != expected) return false;
  return true;
}

TEST(Dashboard, ShowsHeaderChartAndFooterWithAMovingClock) {
  Dashboard dashboard(80, 24);
  ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, 1s)) << dashboard.Dump();
  const Screen& screen = dashboard.View();
  EXPECT_TRUE(screen.AltScreen());
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_TRUE(std::regex_match(screen.Row(0), std::regex(R"( KALDOREX v1\.2 \| BTC/USDT \| PnL: -?[0-9]+\.[0-9]{2} \| LOGIC: IDLE)")))
      << screen.Row(0);
  EXPECT_TRUE(screen.Bold(0, 17)) << "the symbol is bold";
  EXPECT_EQ(screen.Foreground(0, 17), 6) << "the symbol is cyan";
  EXPECT_EQ(screen.Row(1), "");

  // An 80 x 24 terminal gives the chart a height of 9: ten rows give or take the rounding of the ends.
  const auto chart_rows = ChartRows(screen);
  EXPECT_GE(chart_rows.size(), 9u);
  EXPECT_LE(chart_rows.size(), 11u);
  EXPECT_EQ(chart_rows.front(), 2);
  EXPECT_EQ(FooterRow(screen), chart_rows.back() + 2);
  EXPECT_TRUE(screen.Reverse(FooterRow(screen), 2)) << "the key letters are in reverse video";

  const auto stamp = [](const Screen& s) { return s.Row(FooterRow(s)).substr(42); };
  const std::string first_stamp = stamp(screen);
  EXPECT_TRUE(std::regex_match(first_stamp, std::regex(R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3})")))
      << first_stamp;
  EXPECT_TRUE(dashboard.WaitFor([&](const Screen& s) { return FooterRow(s) > 0 && stamp(s) != first_stamp; }, 1s))
      << "the clock of the last tick moves";
}

TEST(Dashboard, KeysSwitchTheAnalysisPanelAndTheTheme) {
  Dashboard dashboard(80, 24);
  ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
  ASSERT_TRUE(dashboard.WaitFor([](const Screen& s) { return AllAre(LineColours(s), kBlue); }, kPatience))
      << "the line starts bright blue";

  dashboard.Process().Write("s");
  const auto panel_shown = [](const Screen& s) {
    const int footer = FooterRow(s);
    if (footer < 0 || !StartsWith(s.Row(0), " KALDOREX") || s.Row(0).find("LOGIC: ANALYZING") == std::string::npos)
      return false;
    for (int row = 0; row < footer; ++row)
      if (s.Row(row) == kShownPanelTitle) return StartsWith(s.Row(row + 1), " > ");
    return false;
  };
  ASSERT_TRUE(dashboard.WaitFor(panel_shown, kPatience)) << dashboard.Dump();

  dashboard.Process().Write("v");
  EXPECT_TRUE(dashboard.WaitFor([](const Screen& s) { return AllAre(LineColours(s), kGreen); }, kPatience))
      << "the line turns green";

  dashboard.Process().Write("s");
  EXPECT_TRUE(dashboard.WaitFor([](const Screen& s) {
    if (!ShowsDashboard(s) || s.Row(0).find("LOGIC: IDLE") == std::string::npos) return false;
    for (const auto& row : s.Rows())
      if (row.find("REAL-TIME MOMENTUM ANALYSIS") != std::string::npos) return false;
    return true;
  }, kPatience)) << "switching the analysis off removes the panel\n" << dashboard.Dump();
}

TEST(Dashboard, ResizeRelaysTheChart) {
  Dashboard dashboard(80, 24);
  ASSERT_TRUE(dashboard.WaitFor(ShowsDashboard, kPatience)) << dashboard.Dump();
  // Let the history grow wider than the small chart, so the new width shows.
  dashboard.WaitFor([](const Screen&) { return false; }, 1500ms);

  dashboard.Resize(120, 40);
  const auto relaid = [](const Screen& s) {
    if (!ShowsDashboard(s)) return false;
    const auto rows = ChartRows(s);
    if (rows.size() < 17 || rows.size() > 19) return false;  // a chart height of 40 / 2 - 3 = 17
    std::size_t widest = 0;
    for (int row : rows) widest = std::max(widest, Cells(s.Row(row)));
    return widest > 80;  // 108 data columns: wider than the old terminal
  };
  EXPECT_TRUE(dashboard.WaitFor(relaid, kPatience)) << dashboard.Dump();
}

// The first paint after a size change, from its "\x1b[H\r" (a full repaint starts its first line with a
// carriage return) through its closing cursor-position sequence; empty while it has not arrived whole.
std::string_view FirstRepaintAfter(std::string_view output, std::size_t from) {
  const std::size_t start = output.find("\x1b[H\r", from);
  if (start == std::string_view::npos) return {};
  static const std::regex cursor_position("\x1b\\[[0-9]+;H");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(output.begin() + static_cast<std::ptrdiff_t>(start), output.end(), match, cursor_position))
    return {};
  return output.substr(start, static_cast<std::size_t>(match[0].second - output.begin()) - start);
}

// A terminal may show rows of an earlier size below the new last line (xterm brings back rows it kept when
// its window shrank), so the first paint after every size change erases below its last line, whether the
// new screen has more lines than the one before, as many or fewer.
TEST(Dashboard, FirstPaintAfterEachResizeErasesBelowItsLastLine) {
  struct Case {
    std::string_view name;
    int columns;
    int rows;
  };
  const Case cases[] = {
      {"larger: more lines than before", 120, 40},
      {"smaller: fewer lines", 70, 21},
      {"narrower only, as many rows", 50, 21},
  };
  Dashboard dashboard(80, 24);
  int rows = 24;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settled at the current size, and a tick painted after it: the repaint of the last size change has
    // been read, so the next full repaint in the output is the one of this change.
    const auto laid_out = [&](const Screen& s) {
      const auto chart_rows = static_cast<int>(ChartRows(s).size());
      return ShowsDashboard(s) && chart_rows >= rows / 2 - 3 && chart_rows <= rows / 2 - 1;
    };
    ASSERT_TRUE(dashboard.WaitFor(laid_out, kPatience)) << dashboard.Dump();
    const std::string stamp = dashboard.View().Row(FooterRow(dashboard.View()));
    ASSERT_TRUE(dashboard.WaitFor([&](const Screen& s) { return FooterRow(s) > 0 && s.Row(FooterRow(s)) != stamp; },
                                  kPatience))
        << dashboard.Dump();

    const std::size_t before = dashboard.Process().Output().size();
    dashboard.Resize(c.columns, c.rows);
    rows = c.rows;
    std::string_view paint;
    ASSERT_TRUE(dashboard.WaitFor([&](const Screen&) {
      paint = FirstRepaintAfter(dashboard.Process().Output(), before);
      return !paint.empty();
    }, kPatience)) << "no full repaint after the size change";
    const std::size_t cursor_position = paint.rfind("\x1b[");
    EXPECT_TRUE(paint.substr(0, cursor_position).ends_with("\x1b[J"))
        << "the paint ends with\n" << paint.substr(paint.size() - std::min<std::size_t>(paint.size(), 40));
  }
}

}  // namespace
