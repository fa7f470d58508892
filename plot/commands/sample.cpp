/*
 * Turns the output and the end of one command run into a Sample. Capture takes both streams piece
 * by piece and keeps a bounded part of each; TakeSample then asks EndFailure about the way the run
 * ended and parses the kept output only when that was no failure. A failure's text gets the start
 * of standard error added.
 */
#include "plot/commands/sample.h"

#include <algorithm>
#include <charconv>

#include "plot/screen/printable.h"
#include "plot/input/reader.h"

namespace plot {
namespace {

// `text` (valid UTF-8) cut to its first `characters` characters.
std::string_view FirstCharacters(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t taken = 0; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character, so a cut falls only before a byte that
    // starts one. For "aéb" cut to 2, the loop stops at byte 3 and both bytes of é stay.
    const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts_character && taken++ == characters) break;
  }
  return text.substr(0, at);
}

// Why a run that ended as `end` failed, before its standard error's line; empty when it did not fail by
// the way it ended.
std::string EndFailure(const RunEnd& end, std::optional<std::chrono::milliseconds> timedOutAfter) {
  // Tested first: the way a timed-out run ended would otherwise be reported in place of the
  // timeout.
  if (timedOutAfter) return "timed out after " + SecondsText(*timedOutAfter);
  switch (end.kind) {
    case RunEnd::Kind::NotStarted:
      return "cannot start: " + Printable(end.error);
    case RunEnd::Kind::Signalled:
      return "killed by signal " + std::to_string(end.code);
    case RunEnd::Kind::Exited:
      if (end.code != 0) return "exit status " + std::to_string(end.code);
      break;
  }
  return {};
}

}  // namespace

void Capture::Output(std::string_view bytes) {
  // Cannot wrap, as output_ never grows past the cap. With 65530 bytes kept, 10 more find room for
  // 6, and cut_ grows by 4.
  const std::size_t room = kOutputCap - output_.size();
  const std::size_t kept = std::min(room, bytes.size());
  output_.append(bytes.substr(0, kept));
  cut_ += bytes.size() - kept;
}

void Capture::Errors(std::string_view bytes) {
  if (errorLineDone_) return;
  // Without a line break find gives npos, which becomes the piece's size: the line then goes on in
  // the next piece.
  const std::size_t lineEnd = std::min(bytes.find('\n'), bytes.size());
  errorLine_.append(bytes.substr(0, std::min(lineEnd, kErrorLineCap - errorLine_.size())));
  errorLineDone_ = lineEnd < bytes.size() || errorLine_.size() == kErrorLineCap;
}

Sample TakeSample(const Capture& capture, const RunEnd& end, std::optional<std::chrono::milliseconds> timedOutAfter,
                  const std::vector<Column>& columns) {
  Sample sample;
  sample.cut = capture.Cut();
  sample.failure = EndFailure(end, timedOutAfter);
  if (sample.failure.empty()) {
    Reader reader(columns);
    std::uint64_t pastLast = 0;
    const auto keep = [&](const Row& row) {
      for (std::size_t s = 0; s < row.count; ++s) {
        if (sample.values.size() == kMaxSeries) {
          ++pastLast;
        } else {
          sample.values.push_back(row.values[s]);
        }
      }
    };
    reader.Feed(capture.Kept(), keep);
    reader.Finish(keep);
    if (sample.values.empty()) {
      sample.failure = "no number in its output";
    } else {
      // Numbers past kMaxSeries were counted by the reader as read; they move to the skipped ones.
      // Of 10 numbers with 2 past the limit, 8 remain.
      sample.numbers = reader.Numbers() - pastLast;
      sample.skipped = reader.Skipped() + pastLast;
    }
  }
  // Not an else of the test above, since output without a number becomes a failure inside that
  // branch.
  if (!sample.failure.empty()) {
    sample.values.clear();
    std::string_view line = capture.ErrorLine();
    if (line.ends_with('\r')) line.remove_suffix(1);  // a line ended the Windows way
    if (!line.empty()) sample.failure.append(": ").append(FirstCharacters(Printable(line), kErrorLineShown));
  }
  return sample;
}

std::string SecondsText(std::chrono::milliseconds duration) {
  char digits[32];
  const double seconds = static_cast<double>(duration.count()) / 1000;
  const auto result = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 3);
  std::string text(digits, result.ptr);
  // Three decimals hold any whole number of milliseconds; the zeros after the last digit that counts go.
  text.erase(text.find_last_not_of('0') + 1);
  // The erasing stops at the point, so zeros of whole seconds survive: "10.000" becomes "10." and
  // then "10".
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

}  // namespace plot
