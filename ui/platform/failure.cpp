#include "ui/platform/failure.h"

#include <exception>

namespace ui {
namespace {

// Exceptions that do not derive from std::exception carry no text of their own.
constexpr const char* kUnknownException = "unknown exception (not derived from std::exception)";

}  // namespace

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return kUnknownException;
  }
}

}  // namespace ui
