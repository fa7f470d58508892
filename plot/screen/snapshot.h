#pragma once
// A snapshot: the screen as it is, as plain text, in a new file of the current folder (the key w). The text
// and the name are made in Update; the file is written by a command, whose result comes back as a message.

#include <string>
#include <string_view>

namespace plot {

struct Stamp;
struct SnapshotMsg;

/// `screen` without any escape sequence and without control characters but the line feed: what a reader
/// of the file sees, not what paints it.
std::string PlainText(std::string_view screen);

/// "kaldorex-plot-YYYYmmdd-HHMMSS.txt" of the local time of `stamp`.
std::string SnapshotName(const Stamp& stamp);

/// Writes `text` to a new file at `path`; when one is there already, to the first of `path` with "-2",
/// "-3" ... before its ".txt" that is not, up to "-99": an existing file is never overwritten. The message
/// names the file written, or the one tried and why it could not be written.
SnapshotMsg WriteSnapshot(const std::string& path, std::string_view text);

}  // namespace plot
