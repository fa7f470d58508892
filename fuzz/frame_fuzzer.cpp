// The frame builder on arbitrary screen texts and terminal sizes (unknown ones included), painted one
// after another with one memory: no crash; a paint homes the cursor, writes no line wider than the
// terminal, keeps at most as many lines as it has rows, and leaves the cursor on its last line; painting
// the same text again writes nothing.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/text/frame.h"
#include "ui/text/width.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::size_t LinesOf(std::string_view text) { return std::count(text.begin(), text.end(), '\n') + 1; }

void CheckPaint(std::string_view frame, std::string_view text, ui::TerminalSize size) {
  std::size_t lines = LinesOf(text);
  if (size.rows > 0) lines = std::min(lines, static_cast<std::size_t>(size.rows));
  const std::string end = "\x1b[" + std::to_string(lines) + ";H";
  Require(frame.starts_with("\x1b[H"));
  Require(frame.ends_with(end));
  if (size.columns <= 0) return;
  std::string_view body = frame.substr(0, frame.size() - end.size());
  while (!body.empty()) {
    const std::size_t lineEnd = std::min(body.find('\n'), body.size());
    Require(ui::CellWidth(body.substr(0, lineEnd)) <= static_cast<std::size_t>(size.columns));
    body.remove_prefix(std::min(lineEnd + 1, body.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  ui::PaintMemory memory;
  std::string frame;
  while (input.remaining_bytes() > 0) {
    const ui::TerminalSize terminal{input.ConsumeIntegralInRange<std::int64_t>(-1, 300),
                                    input.ConsumeIntegralInRange<std::int64_t>(-1, 100)};
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: memory.Forget(); break;
      case 1: memory.EnterAltScreen(); break;
      default: break;
    }
    const std::string text = input.ConsumeRandomLengthString(4096);
    frame.clear();
    if (ui::AppendFrame(frame, text, terminal, memory)) CheckPaint(frame, text.empty() ? " " : text, terminal);
    frame.clear();
    Require(!ui::AppendFrame(frame, text, terminal, memory) && frame.empty());
  }
  return 0;
}
