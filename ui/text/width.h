#pragma once
// Widths of screen lines in terminal cells, and cutting lines to a width.
//
// Escape sequences, control sequences and control strings take no cells; they are recognised as the
// ECMA-48/DEC parser state machine recognises them (ESC + intermediates + final; CSI parameters,
// intermediates, final; OSC, DCS, SOS, PM and APC strings ended by BEL or ST; CAN and SUB abort a
// sequence). The text is UTF-8: bytes 0x80-0x9f are never taken as 8-bit C1 controls, and a non-ASCII
// byte ends a sequence it interrupts. A sequence left open at the end of a line runs to the end of it.
// C0 controls and DEL take no cells; printable ASCII takes one. Other text is measured in grapheme
// clusters, each as wide as its first character: Wide and Fullwidth two, East Asian Ambiguous one,
// combining marks and joiners none, so a cluster that begins with a combining mark (one at the start of a
// line, say) takes no cell either. A byte that is not valid UTF-8 takes one cell.

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

/// Width of a line in terminal cells (escape sequences take none).
std::size_t CellWidth(std::string_view line);

/// Appends `line` cut to at most `columns` cells to `out`, keeping every escape sequence (also those after
/// the cut point); returns the cells written. Past the cut point every printable character and C0 control
/// is dropped; a cluster that would straddle the edge is dropped whole. Cutting a cut line changes nothing.
std::size_t AppendCut(std::string& out, std::string_view line, std::size_t columns);

/// The same, returned as a new string.
std::string CutToWidth(std::string_view line, std::size_t columns);

/// CellWidth and CutToWidth with every character measured by utf8proc, none by the shortcuts for ASCII
/// and box drawing that the others take: what those must agree with, byte for byte.
std::size_t CellWidthByUtf8proc(std::string_view line);
std::string CutToWidthByUtf8proc(std::string_view line, std::size_t columns);

}  // namespace ui
