#pragma once
// A run of a command (-e) turned into what the plotter shows of it: the numbers of its output, or why it
// failed. Pure: the bytes and the way the run ended are passed in. Memory is bounded whatever a command
// writes: at most kOutputCap bytes of its output and kErrorLineCap of its standard error are kept.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/input/reader.h"

namespace plot {

/// Most bytes of a command's standard output read a run; the rest is drained, counted and dropped.
inline constexpr std::size_t kOutputCap = 64 * 1024;
/// Most bytes of the first line of a command's standard error kept.
inline constexpr std::size_t kErrorLineCap = 1024;
/// Most characters of that line in a failure's text.
inline constexpr std::size_t kErrorLineShown = 200;

/// How a run ended, as the system tells it.
struct RunEnd {
  enum class Kind {
    Exited,      ///< with status `code`
    Signalled,   ///< killed by signal `code`
    NotStarted,  ///< could not be started: `error` says why
  };
  Kind kind = Kind::Exited;
  int code = 0;
  std::string error;

  static RunEnd Status(int code) { return {Kind::Exited, code, {}}; }
  static RunEnd Signal(int signal) { return {Kind::Signalled, signal, {}}; }
  static RunEnd Unstarted(std::string error) { return {Kind::NotStarted, 0, std::move(error)}; }
  friend bool operator==(const RunEnd&, const RunEnd&) = default;
};

/// What a run writes, taken as it comes: the first kOutputCap bytes of its standard output (the rest only
/// counted) and the start of its standard error, up to its first line break or kErrorLineCap bytes.
class Capture {
 public:
  /// Takes the next bytes of standard output.
  void Output(std::string_view bytes);
  /// Takes the next bytes of standard error.
  void Errors(std::string_view bytes);

  /// The standard output kept: its first kOutputCap bytes.
  [[nodiscard]] const std::string& Kept() const { return output_; }
  /// Bytes of standard output past kOutputCap.
  [[nodiscard]] std::uint64_t Cut() const { return cut_; }
  /// The start of standard error: up to its first line break (excluded) or kErrorLineCap bytes.
  [[nodiscard]] const std::string& ErrorLine() const { return errorLine_; }

 private:
  std::string output_;
  std::uint64_t cut_ = 0;
  std::string errorLine_;
  bool errorLineDone_ = false;
};

/// What one run of a command gives the chart.
struct Sample {
  std::vector<double> values;  ///< the numbers of its output, in order across its lines (NaN: "nan"); at most
                               ///< kMaxSeries; empty when it failed
  std::string failure;         ///< why it failed, printable; empty when it did not
  std::uint64_t numbers = 0;   ///< values read (none when it failed)
  std::uint64_t skipped = 0;   ///< tokens that are not numbers, and numbers past kMaxSeries (none when it failed)
  std::uint64_t cut = 0;       ///< bytes of its output past kOutputCap
  friend bool operator==(const Sample&, const Sample&) = default;
};

/// The sample of a run that wrote `capture` and ended as `end`; `timedOutAfter` is set when it was ended
/// because it ran that long. Its output is read as input lines are (every number in order, or `columns`
/// only: see Reader). It fails when it timed out, did not start, was killed, exited with a status other
/// than 0 or gave no number; the failure's text says which, followed by the first line of its standard
/// error when it wrote one ("exit status 2: ls: cannot access 'x'"), cut to kErrorLineShown characters.
Sample TakeSample(const Capture& capture, const RunEnd& end, std::optional<std::chrono::milliseconds> timedOutAfter,
                  const std::vector<Column>& columns);

/// A duration as people write it in seconds: "1 s", "0.25 s", "1.5 s".
std::string SecondsText(std::chrono::milliseconds duration);

}  // namespace plot
