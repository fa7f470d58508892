/*
 * Makes a snapshot in separate steps: PlainText strips what paints the screen, SnapshotName
 * derives a name from a stamp, and WriteSnapshot puts the text on disk. The first two depend on
 * their arguments alone. WriteSnapshot relies on CreateNew failing with EEXIST for a taken name,
 * which moves its loop to the next suffix; other failures end it with an error text.
 */
#include "plot/screen/snapshot.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "plot/model.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace plot {
namespace {

// Creates `name` for writing, or fails with EEXIST when it exists, in one step, so that a file made
// meanwhile is never overwritten. C11's "x" mode does that, but the Windows C runtime ignores it.
#ifdef _WIN32
std::FILE* CreateNew(const std::string& name) {
  const int descriptor = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* file = _fdopen(descriptor, "wb");
  // The stream owns the descriptor only once _fdopen succeeds, so a failure leaves it to be closed
  // here.
  if (file == nullptr) _close(descriptor);
  return file;
}
#else
std::FILE* CreateNew(const std::string& name) { return std::fopen(name.c_str(), "wbx"); }
#endif

constexpr char kEsc = '\x1b';
constexpr int kLastSuffix = 99;

// Where the escape sequence starting at `at` (an ESC) ends: after a control sequence's final byte, a
// control string's terminator (BEL or ESC \), or the one byte after ESC.
std::size_t EscapeEnd(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return text.size();
  const char kind = text[at + 1];
  if (kind == '[') {
    // Parameters lie below 0x40, so in ESC [0m the scan passes "0", stops at "m" (offset 3) and 4
    // is returned. A sequence cut short takes the rest of the text.
    std::size_t end = at + 2;
    while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
    return std::min(end + 1, text.size());
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
    for (std::size_t end = at + 2; end < text.size(); ++end) {
      if (text[end] == '\a') return end + 1;
      if (text[end] == kEsc && end + 1 < text.size() && text[end + 1] == '\\') return end + 2;
    }
    return text.size();
  }
  return at + 2;
}

// Pads with zeros to `count` digits (7 in 2 gives "07"); a longer value is kept whole.
void AppendDigits(std::string& out, long long value, int count) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < count) out.append(static_cast<std::size_t>(count) - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string PlainText(std::string_view screen) {
  std::string plain;
  plain.reserve(screen.size());
  for (std::size_t at = 0; at < screen.size();) {
    // Unsigned, since bytes from 0x80 up would be negative in a signed char and be dropped as
    // controls, losing characters like "µ".
    const auto byte = static_cast<unsigned char>(screen[at]);
    if (byte == static_cast<unsigned char>(kEsc)) {
      at = EscapeEnd(screen, at);
      continue;
    }
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f) {
      ++at;
      continue;
    }
    plain += screen[at++];
  }
  return plain;
}

std::string SnapshotName(const Stamp& stamp) {
  using namespace std::chrono;
  // The offset comes before the split into day and time, so 23:30 UTC at two hours ahead is 01:30
  // of the next day.
  const auto local = floor<seconds>(stamp.instant) + stamp.utcOffset;
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss of_day{local - day};
  std::string name = "kaldorex-plot-";
  AppendDigits(name, static_cast<int>(date.year()), 4);
  AppendDigits(name, static_cast<unsigned>(date.month()), 2);
  AppendDigits(name, static_cast<unsigned>(date.day()), 2);
  name += '-';
  AppendDigits(name, of_day.hours().count(), 2);
  AppendDigits(name, of_day.minutes().count(), 2);
  AppendDigits(name, of_day.seconds().count(), 2);
  return name + ".txt";
}

SnapshotMsg WriteSnapshot(const std::string& path, std::string_view text) {
  const std::size_t dot = path.rfind(".txt");
  const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
  std::string name = path;
  for (int suffix = 2;; ++suffix) {
    std::FILE* file = CreateNew(name);
    if (file == nullptr) {
      const int error = errno;
      // Here `suffix` is the next number to try: after "-99" is found taken it is 100, and the
      // EEXIST is reported.
      if (error == EEXIST && suffix <= kLastSuffix) {
        name = stem + "-" + std::to_string(suffix) + extension;
        continue;
      }
      return {.file = name, .error = std::generic_category().message(error)};
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved before fclose, which may change errno. Closing can fail too, as buffered bytes may
    // reach the disk only then.
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return {.file = name, .error = std::generic_category().message(written ? errno : write_error)};
    return {.file = name, .error = {}};
  }
}

}  // namespace plot
