#include "ui/text/width.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ui {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1a;
constexpr std::size_t kNoCut = std::string_view::npos;
// No previous character to continue a cluster: the line start, a control or an escape sequence.
constexpr utf8proc_int32_t kNoCharacter = -1;

bool IsPrintableAscii(unsigned char b) { return b >= 0x20 && b < 0x7f; }

/// The end of the run of printable ASCII that starts at `start`: eight bytes at a time while it can.
std::size_t PrintableAsciiEnd(const unsigned char* bytes, std::size_t start, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t end = start;
  for (; end + sizeof(std::uint64_t) <= size; end += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + end, sizeof word);
    // A high bit marks a byte from 0x80 up in `word`, one below 0x20 in `word` less 0x20 a byte (it
    // borrows), and 0x7f where `word` xor 0x7f a byte is zero. A borrow only ever leaves a byte that is
    // itself marked, so a word with no mark is printable throughout.
    const std::uint64_t delete_xor = word ^ (0x7f * kOnes);
    if (((word | (word - 0x20 * kOnes) | ((delete_xor - kOnes) & ~delete_xor)) & kHighBits) != 0) break;
  }
  while (end < size && IsPrintableAscii(bytes[end])) ++end;
  return end;
}

/// End of the escape sequence or control string that starts with the ESC at `start`.
std::size_t EscapeEnd(std::string_view line, std::size_t start) {
  const std::size_t size = line.size();
  // Most sequences on screen are plain control sequences (colours); they need no state machine.
  if (start + 1 < size && line[start + 1] == '[') {
    std::size_t i = start + 2;
    while (i < size && line[i] >= 0x20 && line[i] <= 0x3f) ++i;
    if (i < size && line[i] >= 0x40 && line[i] <= 0x7e) return i + 1;
  }
  enum class State { kEscape, kEscapeIntermediate, kControlSequence, kControlString };
  State state = State::kEscape;
  for (std::size_t i = start + 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b == kCan || b == kSub) return i + 1;
    if (b == kEsc) {
      if (state == State::kControlString && i + 1 < size && line[i + 1] == '\\') return i + 2;  // ST
      return i;  // the ESC begins the next sequence
    }
    if (state == State::kControlString) {
      if (b == kBel) return i + 1;
      continue;
    }
    if (b >= 0x80) return i;
    if (b < 0x20 || b == 0x7f) continue;  // executed or ignored without leaving the sequence
    switch (state) {
      case State::kEscape:
        if (b == '[') {
          state = State::kControlSequence;
        } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
          state = State::kControlString;
        } else if (b <= 0x2f) {
          state = State::kEscapeIntermediate;
        } else {
          return i + 1;
        }
        break;
      case State::kEscapeIntermediate:
        if (b >= 0x30) return i + 1;
        break;
      case State::kControlSequence:
        if (b >= 0x40) return i + 1;
        break;
      case State::kControlString:
        break;
    }
  }
  return size;
}

/// What utf8proc says about the step from `previous` to `character` in break state `stateBefore`.
struct ClusterStep {
  utf8proc_int32_t previous = kNoCharacter;
  utf8proc_int32_t character = kNoCharacter;
  utf8proc_int32_t stateBefore = 0;
  utf8proc_int32_t stateAfter = 0;
  bool startsCluster = true;
  std::uint8_t width = 0;  ///< of `character`, which matters only when it starts a cluster
};

ClusterStep AskUtf8proc(utf8proc_int32_t previous, utf8proc_int32_t character, utf8proc_int32_t state) {
  ClusterStep step{previous, character, state, state, true, 0};
  step.startsCluster =
      previous == kNoCharacter || utf8proc_grapheme_break_stateful(previous, character, &step.stateAfter);
  step.width = static_cast<std::uint8_t>(utf8proc_charwidth(character));
  return step;
}

/// The answer for one step, remembered: screen lines repeat a few characters over and over, and asking
/// utf8proc costs several table look-ups through the shared library's call stubs.
const ClusterStep& StepTo(utf8proc_int32_t previous, utf8proc_int32_t character, utf8proc_int32_t state) {
  constexpr unsigned kSlotBits = 6;
  thread_local std::array<ClusterStep, 1U << kSlotBits> remembered{};
  const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(previous)} << 32 |
                             static_cast<std::uint32_t>(character)) ^
                            std::uint64_t{static_cast<std::uint32_t>(state)} << 21;
  ClusterStep& slot = remembered[(key * 0x9e3779b97f4a7c15ULL) >> (64 - kSlotBits)];
  if (slot.character == character && slot.previous == previous && slot.stateBefore == state) return slot;
  slot = AskUtf8proc(previous, character, state);
  return slot;
}

// The box-drawing block, U+2500-U+257F, which the chart draws with: E2 94 80 to E2 95 BF in UTF-8. Its
// characters take one cell and are of grapheme class Other (the width tests go through the whole block),
// so each starts a cluster of its own unless the character before it is one that glues on what follows
// (a prepended mark); and after one, utf8proc's break state is what a fresh state derives from it.
constexpr utf8proc_int32_t kBoxDrawingFirst = 0x2500;
constexpr utf8proc_int32_t kBoxDrawingLast = 0x257f;

bool IsBoxDrawing(utf8proc_int32_t character) {
  return character >= kBoxDrawingFirst && character <= kBoxDrawingLast;
}

bool IsBoxDrawingAt(const utf8proc_uint8_t* bytes, std::size_t at, std::size_t size) {
  return at + 2 < size && bytes[at] == 0xe2 && (bytes[at + 1] & 0xfe) == 0x94 && (bytes[at + 2] & 0xc0) == 0x80;
}

/// The box-drawing character whose UTF-8 starts at `at` (see IsBoxDrawingAt).
utf8proc_int32_t BoxDrawingAt(const utf8proc_uint8_t* bytes, std::size_t at) {
  return kBoxDrawingFirst + ((bytes[at + 1] - 0x94) << 6) + (bytes[at + 2] - 0x80);
}

/// Whether a character of grapheme class Other starts a cluster after `previous` in any break state:
/// after nothing, printable ASCII or box drawing it does (no rule joins them).
bool OtherStartsClusterAfter(utf8proc_int32_t previous) { return previous < 0x80 || IsBoxDrawing(previous); }

struct Measure {
  std::size_t cut = kNoCut;  ///< where the first cluster that does not fit begins
  std::size_t cells = 0;     ///< the width before the cut (of the whole line when nothing is cut)
};

/// How a measure gets its answers: with the shortcuts a screen needs (printable ASCII and box drawing,
/// nearly all that a screen holds, measured without utf8proc; the rest asked of it and remembered), or
/// from utf8proc alone, one character at a time with nothing remembered: the reference the shortcuts are
/// held to.
enum class Path { kShortcuts, kUtf8procOnly };

/// One step as `kPath` answers it: the shortcuts' remembered answer by reference (no copy per character),
/// utf8proc's fresh one by value.
template <Path kPath>
decltype(auto) StepOn(utf8proc_int32_t previous, utf8proc_int32_t character, utf8proc_int32_t state) {
  if constexpr (kPath == Path::kShortcuts) {
    return StepTo(previous, character, state);
  } else {
    return AskUtf8proc(previous, character, state);
  }
}

/// Measures `line` until a cluster would take it past `columns`.
template <Path kPath>
Measure MeasureLine(std::string_view line, std::size_t columns) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(line.data());
  const std::size_t size = line.size();
  std::size_t cells = 0;
  utf8proc_int32_t previous = kNoCharacter;
  utf8proc_int32_t breakState = 0;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char b = bytes[i];
    if constexpr (kPath == Path::kShortcuts) {
      if (IsPrintableAscii(b)) {
        // An ASCII character can still continue the cluster of a non-ASCII one (after a prepended mark).
        if (!OtherStartsClusterAfter(previous) && !StepTo(previous, b, breakState).startsCluster) ++i;
        const std::size_t end = PrintableAsciiEnd(bytes, i, size);
        if (cells + (end - i) > columns) return {i + (columns - cells), columns};
        cells += end - i;
        previous = bytes[end - 1];
        // After a printable ASCII character utf8proc's break state is just that character's class, which
        // is also what a fresh state derives from it.
        breakState = 0;
        i = end;
        continue;
      }
    }
    if (b == kEsc) {
      i = EscapeEnd(line, i);
      previous = kNoCharacter;
      breakState = 0;
      continue;
    }
    if (b < 0x20 || b == 0x7f) {  // C0 controls and DEL
      ++i;
      previous = kNoCharacter;
      breakState = 0;
      continue;
    }
    if constexpr (kPath == Path::kShortcuts) {
      if (IsBoxDrawingAt(bytes, i, size) && OtherStartsClusterAfter(previous)) {
        // A run of box drawing, one cell a character.
        std::size_t end = i + 3;
        while (IsBoxDrawingAt(bytes, end, size)) end += 3;
        const std::size_t run = (end - i) / 3;
        if (cells + run > columns) return {i + 3 * (columns - cells), columns};
        cells += run;
        previous = BoxDrawingAt(bytes, end - 3);
        breakState = 0;
        i = end;
        continue;
      }
    }
    utf8proc_int32_t character = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(size - i), &character);
    if (length < 0) {
      if (cells + 1 > columns) return {i, cells};
      ++cells;
      ++i;
      previous = kNoCharacter;
      breakState = 0;
      continue;
    }
    const ClusterStep& step = StepOn<kPath>(previous, character, breakState);
    if (step.startsCluster) {
      if (cells + step.width > columns) return {i, cells};
      cells += step.width;
    }
    breakState = step.stateAfter;
    previous = character;
    i += static_cast<std::size_t>(length);
  }
  return {kNoCut, cells};
}

/// Appends `line` as measured to `out`: whole, or up to the cut and then its escape sequences only.
std::size_t AppendMeasured(std::string& out, std::string_view line, Measure measure) {
  if (measure.cut == kNoCut) {
    out.append(line);
    return measure.cells;
  }
  out.append(line.substr(0, measure.cut));
  // Past the cut only the escape sequences stay, so colour resets still reach the terminal.
  for (std::size_t i = line.find(static_cast<char>(kEsc), measure.cut); i != std::string_view::npos;) {
    const std::size_t end = EscapeEnd(line, i);
    out.append(line.substr(i, end - i));
    i = line.find(static_cast<char>(kEsc), end);
  }
  return measure.cells;
}

}  // namespace

std::size_t CellWidth(std::string_view line) {
  return MeasureLine<Path::kShortcuts>(line, std::numeric_limits<std::size_t>::max()).cells;
}

std::size_t AppendCut(std::string& out, std::string_view line, std::size_t columns) {
  return AppendMeasured(out, line, MeasureLine<Path::kShortcuts>(line, columns));
}

std::string CutToWidth(std::string_view line, std::size_t columns) {
  std::string out;
  AppendCut(out, line, columns);
  return out;
}

std::size_t CellWidthByUtf8proc(std::string_view line) {
  return MeasureLine<Path::kUtf8procOnly>(line, std::numeric_limits<std::size_t>::max()).cells;
}

std::string CutToWidthByUtf8proc(std::string_view line, std::size_t columns) {
  std::string out;
  AppendMeasured(out, line, MeasureLine<Path::kUtf8procOnly>(line, columns));
  return out;
}

}  // namespace ui
