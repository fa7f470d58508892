#include "ui/text/frame.h"

#include <charconv>

#include "ui/text/width.h"

namespace ui {

void PaintMemory::Forget() {
  text_.clear();
  hasText_ = false;
  lines_.clear();
  repaintAll_ = true;
}

void PaintMemory::EnterAltScreen() {
  Forget();
  lineCount_ = 0;
}

bool AppendFrame(std::string& out, std::string_view text, TerminalSize size, PaintMemory& memory) {
  if (text.empty()) text = " ";
  if (memory.hasText_ && text == memory.text_) return false;

  out += "\x1b[H";

  auto& lines = memory.next_;
  lines.clear();
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      lines.push_back({begin, text.size()});
      break;
    }
    lines.push_back({begin, end});
    begin = end + 1;
  }
  // The bottom of the text stays on screen: the footer matters more than the header.
  if (size.rows > 0 && lines.size() > static_cast<std::uint64_t>(size.rows)) {
    lines.erase(lines.begin(), lines.end() - size.rows);
  }

  const std::string_view last = memory.text_;
  const std::size_t count = lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    const bool isLast = i + 1 == count;
    // The erase below a shorter screen starts at the cursor, which an unchanged last line would leave at its
    // start, so that line is written all the same.
    const bool erasesBelowIt = isLast && count < memory.lineCount_;
    if (i < memory.lines_.size() && !erasesBelowIt) {
      const PaintMemory::Line before = memory.lines_[i];
      if (last.substr(before.begin, before.end - before.begin) == line) {
        if (!isLast) out += '\n';
        continue;
      }
    }
    // After a reset the cursor may stand anywhere in the first row, so the home position is made sure of.
    if (i == 0 && memory.repaintAll_) out += '\r';
    if (size.columns > 0) {
      const auto columns = static_cast<std::size_t>(size.columns);
      if (AppendCut(out, line, columns) < columns) out += "\x1b[K";
    } else {
      out += line;
    }
    if (!isLast) out += "\r\n";
  }
  // After a full-repaint reset (a size change; the main screen taken back after a stop) the terminal may
  // show rows below the new last line that no paint of this size wrote (xterm brings back rows it kept when
  // its window shrank), so the first paint after it clears below too. A fresh alternate screen has none.
  const bool rowsMayLinger = memory.repaintAll_ && memory.lineCount_ > 0;
  if (count < memory.lineCount_ || rowsMayLinger) out += "\x1b[J";

  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, count);
  out += "\x1b[";
  out.append(digits, written.ptr);
  out += ";H";

  memory.text_.assign(text);
  memory.hasText_ = true;
  memory.lines_.swap(memory.next_);
  memory.lineCount_ = count;
  memory.repaintAll_ = false;
  return true;
}

std::string BuildFrame(std::string_view text, TerminalSize size, PaintMemory& memory) {
  std::string out;
  AppendFrame(out, text, size, memory);
  return out;
}

}  // namespace ui
