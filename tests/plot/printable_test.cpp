// Text from outside made safe for the terminal: every control and every byte outside valid UTF-8 is one
// "?", and everything else passes as it is.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "plot/screen/printable.h"

namespace plot {
namespace {

TEST(Printable, EachControlAndEachStrayByteIsOneMarkAndTheRestPasses) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"plain text, blanks and UTF-8 pass", "a b ~ é ─╮ 𝄞", "a b ~ é ─╮ 𝄞"},
      {"C0 controls, ESC among them, to the last one", "\x01" "a\x1b[31mb\x1f" " c", "?a?[31mb? c"},
      {"DEL, the byte after '~'", "a\x7f" "b", "a?b"},
      {"a C1 control, two bytes in UTF-8, is one mark", "a\xc2\x85" "b", "a?b"},
      {"the first and the last C1 controls", "\xc2\x80" "a\xc2\x9f", "?a?"},
      {"the no-break space after the C1 controls passes", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"a C1 byte alone is not UTF-8", "a\x9b" "2J", "a?2J"},
      {"a character cut short: a mark a byte", "a\xe2\x94", "a??"},
      {"an overlong form of '/'", "\xc0\xaf", "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printable(c.text), c.shown);
  }
}

}  // namespace
}  // namespace plot
