#pragma once
// The wall clock with the local zone's offset, for the footer's time of the last value.

#include <chrono>

#include "plot/model.h"

namespace plot {

/// `instant` with the local zone's offset from UTC at that moment.
Stamp LocalStamp(std::chrono::system_clock::time_point instant);

}  // namespace plot
