#pragma once
// How a run fails: the error it ends with, the failure that ends it killed, and the panic that an
// exception escaping application code or one of the loop's threads becomes. Capturing a panic's stack is
// the platform's (CurrentPanic, ui/platform/backend.h); this piece only describes.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

/// The description of the exception being handled: its what(), or a note that it has none (call only
/// inside a catch block).
std::string CurrentExceptionText();

/// Why the run must end killed; `cause` follows "program was killed: " in the run's error.
struct Failure {
  std::string cause;
  std::optional<Panic> panic;  ///< set when an exception escaped application code
};

}  // namespace ui
