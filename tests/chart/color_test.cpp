/*
 * Pins the mapping from colour codes to terminal escape texts, and the codes behind the named
 * colours. The escape table sits on the edges of each range of codes, where an off-by-one would
 * show, and checks the member String() and the free escapeText() against the same text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "chart/chart.h"
#include "chart/internal.h"

namespace chart {
namespace {

TEST(AnsiColorTest, EscapeTextCoversEachRangeOfCodes) {
  struct Case {
    std::string_view name;
    AnsiColor color;
    std::string_view escape;
  };
  // Codes 1 to 7 become 30 + code and 8 to 15 become 82 + code, so Blue, 12, gives 94. From 16 on,
  // the code itself goes into the 38;5 form, except 188.
  const Case cases[] = {
      {"Default resets all attributes", Default, "\x1b[0m"},
      {"1 is the first basic colour", AnsiColor{1}, "\x1b[31m"},
      {"Green", Green, "\x1b[32m"},
      {"Silver ends the basic range", Silver, "\x1b[37m"},
      {"8 starts the bright range", AnsiColor{8}, "\x1b[90m"},
      {"Blue", Blue, "\x1b[94m"},
      {"White ends the bright range", White, "\x1b[97m"},
      {"16 starts the palette form", AnsiColor{16}, "\x1b[38;5;16m"},
      {"187 just below black", AnsiColor{187}, "\x1b[38;5;187m"},
      {"Black is basic colour 0, not palette 188", Black, "\x1b[30m"},
      {"189 just above black", AnsiColor{189}, "\x1b[38;5;189m"},
      {"255 is the last code", AnsiColor{255}, "\x1b[38;5;255m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.color.String(), c.escape);
    EXPECT_EQ(escapeText(c.color), c.escape);
  }
}

TEST(AnsiColorTest, NamedColoursHaveTheirCodes) {
  struct Case {
    std::string_view name;
    AnsiColor color;
    std::uint8_t code;
  };
  // Code 0 is taken by Default, the reset, so Black needs a code of its own.
  const Case cases[] = {{"Default", Default, 0}, {"Green", Green, 2},  {"Silver", Silver, 7},
                        {"Blue", Blue, 12},       {"White", White, 15}, {"Black", Black, 188}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.color.code, c.code);
  }
}

}  // namespace
}  // namespace chart
