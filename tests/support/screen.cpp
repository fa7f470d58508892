/*
 * Turns a stream of terminal output into a grid of cells that tests can query. Bytes given to
 * `Feed` go into libvterm, which keeps the grid, the pen and the cursor; the readers fetch from it
 * on demand, so an answer reflects what has been fed so far. Two flags travel the other way:
 * libvterm reports alternate-screen and cursor-visibility changes through a callback that stores
 * them in `Terminal`. Cell readers go through `Terminal::Cell`, which holds the bounds check.
 */
#include "tests/support/screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "ui/text/utf8.h"

namespace testsupport {
namespace {

// libvterm marks the cell to the right of a wide character with this value.
constexpr std::uint32_t kWideContinuation = static_cast<std::uint32_t>(-1);

// The default test comes first because libvterm marks a default colour with a flag on top of an
// ordinary indexed or RGB value, which would otherwise be returned as if the program had chosen
// it. Bright blue (`ESC[94m`) comes out as 12, `ESC[48;2;1;2;3m` as `kDirectColor`.
int PaletteIndex(const VTermColor& color, bool is_default) {
  if (is_default) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return Screen::kDirectColor;
}

}  // namespace

// Owns the `VTerm`; `screen` belongs to it and goes with `vterm_free`. libvterm holds `this` as
// callback data, so the object must stay at one address: it cannot be copied or moved, and moving
// a `Screen` only hands over the pointer to it.
struct Screen::Terminal {
  Terminal(int columns, int rows) : vt(vterm_new(std::max(rows, 1), std::max(columns, 1))) {
    if (vt == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, [](const char*, std::size_t, void*) {}, nullptr);
    screen = vterm_obtain_screen(vt);
    // Registered before the reset below, so that properties the reset announces already reach the
    // flags.
    vterm_screen_set_callbacks(screen, &kCallbacks, this);
    // Without this libvterm has no second buffer and does not switch to the alternate screen.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }
  ~Terminal() { vterm_free(vt); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  static int SetTerminalProperty(VTermProp property, VTermValue* value, void* user) {
    auto* terminal = static_cast<Terminal*>(user);
    if (property == VTERM_PROP_ALTSCREEN) terminal->alt_screen = value->boolean != 0;
    if (property == VTERM_PROP_CURSORVISIBLE) terminal->cursor_visible = value->boolean != 0;
    return 1;
  }

  // Static because libvterm keeps the pointer rather than a copy; the table must outlive each
  // terminal.
  static constexpr VTermScreenCallbacks kCallbacks{
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &SetTerminalProperty,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };

  // Asks libvterm for the size on each call, so the limits follow `Resize`. On a 20x4 screen, row
  // 3 is the last valid one and row 4 throws.
  VTermScreenCell Cell(int row, int column) const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt, &rows, &columns);
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
      throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column) + " is off the " +
                              std::to_string(columns) + "x" + std::to_string(rows) + " screen");
    }
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    return cell;
  }

  VTerm* vt;
  VTermScreen* screen = nullptr;
  bool alt_screen = false;
  bool cursor_visible = true;
};

Screen::Screen(int columns, int rows) : terminal_(std::make_unique<Terminal>(columns, rows)) {}
Screen::~Screen() = default;
// A moved-from screen has no `Terminal`; it may only be destroyed or assigned to.
Screen::Screen(Screen&&) noexcept = default;
Screen& Screen::operator=(Screen&&) noexcept = default;

// In pieces: libvterm keeps a whole run of text on the stack, so megabytes in one call overflow it.
void Screen::Feed(std::string_view bytes) {
  // A cut may fall inside an escape sequence or a UTF-8 character, since libvterm keeps its parser
  // state between calls. 10000 bytes go in as 4096, 4096 and 1808.
  constexpr std::size_t kPiece = 4096;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    vterm_input_write(terminal_->vt, piece.data(), piece.size());
  }
}

// A real terminal never has fewer than one row and one column, and libvterm does not survive a screen
// of none (a program may still be told 0 x 0 by its pseudo-terminal); the constructor clamps likewise.
void Screen::Resize(int columns, int rows) { vterm_set_size(terminal_->vt, std::max(rows, 1), std::max(columns, 1)); }

int Screen::Width() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(terminal_->vt, &rows, &columns);
  return columns;
}

int Screen::Height() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(terminal_->vt, &rows, &columns);
  return rows;
}

// The width is at least 1, so a bad row always reaches the check in `Cell` and throws.
std::string Screen::Row(int row) const {
  std::string text;
  const int width = Width();
  for (int column = 0; column < width; ++column) {
    const VTermScreenCell cell = terminal_->Cell(row, column);
    if (cell.chars[0] == kWideContinuation) continue;
    // A cell never written to reads as a space, which keeps later text in its place.
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    // A cell holds a base character and its combining marks, ended by 0 unless the array is full.
    for (const std::uint32_t code_point : cell.chars) {
      if (code_point == 0) break;
      ui::AppendUtf8(text, code_point);
    }
  }
  // For a blank row the search gives `npos`, and `npos + 1` wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> Screen::Rows() const {
  std::vector<std::string> rows;
  const int height = Height();
  for (int row = 0; row < height; ++row) rows.push_back(Row(row));
  return rows;
}

int Screen::Foreground(int row, int column) const {
  const VTermScreenCell cell = terminal_->Cell(row, column);
  return PaletteIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int Screen::Background(int row, int column) const {
  const VTermScreenCell cell = terminal_->Cell(row, column);
  return PaletteIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

bool Screen::Bold(int row, int column) const { return terminal_->Cell(row, column).attrs.bold != 0; }

bool Screen::Reverse(int row, int column) const { return terminal_->Cell(row, column).attrs.reverse != 0; }

bool Screen::AltScreen() const { return terminal_->alt_screen; }

bool Screen::CursorVisible() const { return terminal_->cursor_visible; }

int Screen::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_->vt), &position);
  return position.row;
}

int Screen::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_->vt), &position);
  return position.col;
}

}  // namespace testsupport
