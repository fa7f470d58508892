#include "plot/intake.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace plot {

Intake::Intake(std::vector<std::size_t> columns, SteadyTime start)
    : reader_(columns), series_(columns.size()), previous_(start) {}

void Intake::Keep(const Row& row) {
  // The reader leaves the values past a line's count NaN: gaps in the series that line did not reach.
  if (rows_.size() < kHistoryCap) {
    rows_.push_back(row.values);
  } else {
    rows_[next_] = row.values;
    next_ = next_ + 1 == rows_.size() ? 0 : next_ + 1;
  }
  ++taken_;
  series_ = std::max(series_, row.count);
}

void Intake::Take(std::string_view bytes) {
  reader_.Feed(bytes, [this](const Row& row) { Keep(row); });
}

void Intake::Finish() {
  reader_.Finish([this](const Row& row) { Keep(row); });
}

InputMsg Intake::Collect(SteadyTime now, Stamp wallClock) {
  InputMsg msg;
  msg.series = series_;
  msg.numbers = reader_.Numbers();
  msg.skipped = reader_.Skipped();
  msg.lines = reader_.Lines();
  msg.at = now;
  msg.wallClock = wallClock;
  msg.points.reserve(rows_.size());
  const std::chrono::duration<double> span = now - previous_;
  const std::uint64_t first = taken_ - rows_.size();  // rows that came and went before the kept ones
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::size_t slot = rows_.size() < kHistoryCap ? i : (next_ + i) % rows_.size();
    const double share = static_cast<double>(first + i + 1) / static_cast<double>(taken_);
    msg.points.push_back({rows_[slot], previous_ + std::chrono::round<SteadyTime::duration>(span * share)});
  }
  rows_.clear();
  next_ = 0;
  taken_ = 0;
  previous_ = now;
  return msg;
}

}  // namespace plot
