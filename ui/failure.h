#pragma once
// How a run fails: the error it ends with, the failure that ends it killed, and the panic that an
// exception escaping application code or one of the loop's threads becomes.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

/// Why a run ended badly; what() is the whole text, e.g. "program was killed: program was interrupted".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Texts of the run's error: "program was killed: " and the cause.
inline constexpr std::string_view kKilledPrefix = "program was killed: ";
inline constexpr std::string_view kInterrupted = "program was interrupted";
inline constexpr std::string_view kPanicked = "program experienced a panic";

/// Frames of a call stack, captured where a failure was caught and written out later.
struct StackTrace {
  std::vector<void*> frames;
};

/// A caught exception: its description and where it was caught.
struct Panic {
  std::string description;
  StackTrace trace;
};

/// The panic that describes the exception being handled (call only inside a catch block).
Panic CurrentPanic();

/// Why the run must end killed; `cause` follows "program was killed: " in the run's error.
struct Failure {
  std::string cause;
  std::optional<Panic> panic;  ///< set when an exception escaped application code
};

/// Runs `work`; what escapes it ends the run as a panic through `sink`'s Fail (an EventSink). For the work
/// of the loop's own threads (tasks, key readers, control routines), where an escaping exception would
/// otherwise end the process with the terminal still taken over.
template <class Sink, class Work>
void RunReportingPanic(Sink& sink, Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    sink.Fail(Failure{std::string(kPanicked), CurrentPanic()});
  }
}

}  // namespace ui
