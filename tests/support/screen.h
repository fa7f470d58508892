#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

/// A terminal emulator (xterm-like, UTF-8) that is fed a program's output and read back cell by cell.
///
/// Rows and columns count from 0; reading outside the screen throws std::out_of_range. Replies the
/// emulated terminal would send back to the program (answers to queries) are discarded.
class Screen {
 public:
  /// Foreground or background of a cell given as a direct (24-bit) colour rather than a palette index.
  static constexpr int kDirectColor = -2;

  /// An empty screen of `columns` x `rows` cells (at least 1 x 1), cursor visible, normal screen active.
  Screen(int columns, int rows);
  ~Screen();
  Screen(Screen&&) noexcept;
  Screen& operator=(Screen&&) noexcept;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  /// Interprets `bytes` as terminal output; a sequence may be split across calls.
  void Feed(std::string_view bytes);
  /// Changes the size, as a terminal window does when resized; below 1 x 1 it stays 1 x 1.
  void Resize(int columns, int rows);

  /// Number of columns.
  int Width() const;
  /// Number of rows.
  int Height() const;

  /// UTF-8 text of `row`, one character per cell (a wide character once), trailing blanks trimmed.
  std::string Row(int row) const;
  /// Every row as `Row` gives it, top to bottom.
  std::vector<std::string> Rows() const;

  /// Palette index (0-255) of the cell's foreground; -1 for the default colour, `kDirectColor` for RGB.
  int Foreground(int row, int column) const;
  /// Palette index (0-255) of the cell's background; -1 for the default colour, `kDirectColor` for RGB.
  int Background(int row, int column) const;
  /// Whether the cell is bold.
  bool Bold(int row, int column) const;
  /// Whether the cell is in reverse video.
  bool Reverse(int row, int column) const;

  /// Whether the alternate screen is active (private mode 1049 or 47 set).
  bool AltScreen() const;
  /// Whether the cursor is shown (private mode 25).
  bool CursorVisible() const;
  /// Row of the cursor.
  int CursorRow() const;
  /// Column of the cursor.
  int CursorColumn() const;

 private:
  struct Terminal;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace testsupport
