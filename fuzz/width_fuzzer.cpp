// Cell widths and cutting on arbitrary bytes (invalid UTF-8, broken and unterminated escape sequences
// included): a cut is never wider than asked, reports its own width, keeps every escape sequence of the
// line whole and in order, drops only text after the cut point, and cutting it again changes nothing. The
// shortcuts for ASCII and box drawing give exactly what utf8proc alone gives, widths and cuts alike.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/text/width.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Whether `part` can be made from `whole` by dropping bytes.
bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t next = 0;
  for (const char byte : whole) {
    if (next < part.size() && part[next] == byte) ++next;
  }
  return next == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto columns = input.ConsumeIntegralInRange<std::size_t>(0, 200);
  const std::string line = input.ConsumeRemainingBytesAsString();

  const std::size_t width = ui::CellWidth(line);
  const std::string cut = ui::CutToWidth(line, columns);
  const std::size_t cutWidth = ui::CellWidth(cut);
  Require(width == ui::CellWidthByUtf8proc(line));
  Require(cut == ui::CutToWidthByUtf8proc(line, columns));
  Require(cutWidth <= columns);
  if (width <= columns) Require(cut == line);
  Require(IsSubsequence(cut, line));
  Require(ui::CutToWidth(cut, columns) == cut);

  // Cut to no cells, a line keeps nothing but its escape sequences: the cut must keep the same ones.
  const std::string escapes = ui::CutToWidth(line, 0);
  Require(ui::CellWidth(escapes) == 0);
  Require(ui::CutToWidth(cut, 0) == escapes);

  // AppendCut appends the same bytes behind what the buffer holds and returns the cells it wrote.
  std::string out = "\x1b[0m>";
  const std::size_t written = ui::AppendCut(out, line, columns);
  Require(written == cutWidth);
  Require(std::string_view(out).substr(5) == cut);
  return 0;
}
