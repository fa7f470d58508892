// Exits 0 when the chart library, however the project takes it in, draws a known chart.
#include <cstdio>
#include <string>

#include "chart/chart.h"

int main() {
  const std::string text = chart::Plot({1, 2, 3}, {chart::SeriesColors({chart::Blue})});
  const std::string expected = " 3.00 ┤ \x1b[94m╭\x1b[0m\n 2.00 ┤\x1b[94m╭╯\x1b[0m\n 1.00 ┼\x1b[94m╯\x1b[0m";
  if (text != expected) {
    std::printf("unexpected chart:\n%s\n", text.c_str());
    return 1;
  }
  return 0;
}
