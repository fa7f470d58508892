/*
 * Turns a colour into an owned string copied from the compile-time escape table.
 */
#include <string>

#include "chart/color.h"

namespace chart {

std::string AnsiColor::String() const { return std::string(escapeText(*this)); }

}  // namespace chart
