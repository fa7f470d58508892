#pragma once
// The terminal's size, as the platform reports it and the frame builder cuts to it.

#include <cstdint>

namespace ui {

/// The terminal's size in cells; a value of 0 (or less) means unknown.
struct TerminalSize {
  std::int64_t columns = 0;
  std::int64_t rows = 0;
};

}  // namespace ui
