#include "ui/failure.h"

#include <exception>

#include "ui/backend.h"  // CaptureStackTrace, which each platform gives

namespace ui {
namespace {

// Exceptions that do not derive from std::exception carry no text of their own.
constexpr const char* kUnknownException = "unknown exception (not derived from std::exception)";

}  // namespace

Panic CurrentPanic() {
  Panic panic{kUnknownException, CaptureStackTrace()};
  try {
    throw;
  } catch (const std::exception& e) {
    panic.description = e.what();
  } catch (...) {
  }
  return panic;
}

}  // namespace ui
