#pragma once
// The dashboard's fixed screen texts as View writes them, escapes included, and as a terminal shows
// them; shared by the in-process tests and the end-to-end tests.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dashboard_screens {

/// The header up to the PnL figure, which follows in bold yellow.
inline constexpr std::string_view kHeaderStart = " KALDOREX v1.2 | \x1b[1;36mBTC/USDT\x1b[0m | PnL: \x1b[1;33m";
/// The title line of the alert panel.
inline constexpr std::string_view kPanelTitle = " \x1b[1;37m[ REAL-TIME MOMENTUM ANALYSIS ]\x1b[0m";
/// The panel's only line while the analysis is on and has no alert yet.
inline constexpr std::string_view kWaiting = " > \x1b[90mWaiting for price trend confirmation...\x1b[0m";
/// The footer up to the clock stamp of the last tick.
inline constexpr std::string_view kFooterStart =
    " \x1b[7m Q \x1b[0m Quit | \x1b[7m V \x1b[0m Theme | \x1b[7m S \x1b[0m Algo-Signal | ";

/// The header line showing the PnL as `pnl` and the analysis on (`analysing`) or off.
inline std::string Header(std::string_view pnl, bool analysing) {
  return std::string(kHeaderStart) + std::string(pnl) + "\x1b[0m | LOGIC: " +
         (analysing ? "\x1b[32mANALYZING\x1b[0m" : "\x1b[90mIDLE\x1b[0m");
}

/// `text` as a terminal shows it: without its colour and attribute escapes ("\x1b[" ... "m").
inline std::string Shown(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, 2) == "\x1b[") {
      const std::size_t end = text.find('m', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      shown += text[at++];
    }
  }
  return shown;
}

/// The lines of a screen text, split at "\n"; views into `text`, which must outlive them.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}
/// The lines would outlive a temporary text: keep the screen in a variable first.
std::vector<std::string_view> Lines(std::string&& text) = delete;

}  // namespace dashboard_screens
