#pragma once
// The input's bytes turned into the points of an InputMsg: the reader, and the latest kHistoryCap rows
// since the last message. Pure: times are passed in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "plot/model.h"
#include "plot/reader.h"

namespace plot {

class Intake {
 public:
  /// Reads every number of a line in order, or only `columns` (see Reader). `start`: when reading began.
  Intake(std::vector<std::size_t> columns, SteadyTime start);

  /// Takes the next bytes of the input.
  void Take(std::string_view bytes);
  /// The input has ended: a last line without a line break counts.
  void Finish();

  /// The points of the lines taken since the last Collect (the latest kHistoryCap of them) and the counts
  /// so far. Lines that came in one go arrive, as far as the plotter can tell, together; they are given
  /// arrival times spread evenly over the time since the last Collect, so that a fast stream still has a
  /// rate at each point rather than many points at one instant.
  InputMsg Collect(SteadyTime now, Stamp wallClock);

 private:
  void Keep(const Row& row);

  Reader reader_;
  std::vector<std::array<double, kMaxSeries>> rows_;  // a ring of the latest rows since the last Collect
  std::size_t next_ = 0;                              // the slot the next row goes to, once the ring is full
  std::uint64_t taken_ = 0;                           // rows since the last Collect
  std::size_t series_ = 0;
  SteadyTime previous_;
};

}  // namespace plot
