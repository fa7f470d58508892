/*
 * Summarises a stream of rows in a fixed number of buckets. Add splits the rows at bucket
 * boundaries and calls Open when the last bucket is full; Open merges pairs and doubles the span
 * once no slot is free. Totals and extremes of the whole input are kept apart, so merging leaves
 * them alone.
 */
#include "plot/input/digest.h"

#include <algorithm>
#include <limits>

namespace plot {

Digest::Digest(std::size_t capacity) : buckets_(capacity) {
  // The first value of a series replaces both infinities; until then its count of 0 makes Lowest
  // and Highest return NaN.
  lowest_.fill(std::numeric_limits<double>::infinity());
  highest_.fill(-std::numeric_limits<double>::infinity());
}

void Digest::Add(std::span<const std::array<double, kMaxSeries>> rows, std::span<const std::uint64_t> lines,
                 std::size_t count) {
  while (!rows.empty()) {
    if (filled_ == span_) Open();
    // With a span of 4, 3 rows filled and free slots left, 6 rows are taken as 1, 4 and 1.
    const auto share = rows.first(std::min<std::uint64_t>(rows.size(), span_ - filled_));
    Bucket& bucket = buckets_[used_ - 1];
    // Series by series, the share's sum in a register: a row costs an add, not a trip through memory.
    for (std::size_t s = 0; s < count; ++s) {
      double sum = 0;
      std::uint64_t values = 0;
      double lowest = lowest_[s];
      double highest = highest_[s];
      for (const std::array<double, kMaxSeries>& row : share) {
        const double value = row[s];
        if (value != value) continue;  // a gap
        sum += value;
        ++values;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
      }
      bucket.sums[s] += sum;
      bucket.counts[s] += values;
      all_.sums[s] += sum;
      all_.counts[s] += values;
      lowest_[s] = lowest;
      highest_[s] = highest;
    }
    // Must come before filled_ grows, so that only a bucket's first share sets its line.
    if (filled_ == 0) bucket.firstLine = lines.front();
    filled_ += share.size();
    rows_ += share.size();
    rows = rows.subspan(share.size());
    lines = lines.subspan(share.size());
  }
}

void Digest::Open() {
  if (used_ == buckets_.size()) {
    for (std::size_t i = 0; i < used_ / 2; ++i) {
      const Bucket& left = buckets_[2 * i];
      const Bucket& right = buckets_[2 * i + 1];
      Bucket merged;
      for (std::size_t s = 0; s < kMaxSeries; ++s) {
        // Sums and counts are merged rather than means, so gaps do not skew the result: 2 over 1
        // value and 12 over 3 give 3.5, not 3.
        merged.sums[s] = left.sums[s] + right.sums[s];
        merged.counts[s] = left.counts[s] + right.counts[s];
      }
      merged.firstLine = left.firstLine;
      buckets_[i] = merged;
    }
    used_ /= 2;
    span_ *= 2;
  }
  buckets_[used_++] = Bucket{};
  filled_ = 0;
}

double Digest::Lowest(std::size_t s) const {
  return all_.counts[s] == 0 ? std::numeric_limits<double>::quiet_NaN() : lowest_[s];
}

double Digest::Highest(std::size_t s) const {
  return all_.counts[s] == 0 ? std::numeric_limits<double>::quiet_NaN() : highest_[s];
}

double Digest::OverallMean(std::size_t s) const {
  return all_.counts[s] == 0 ? std::numeric_limits<double>::quiet_NaN()
                             : all_.sums[s] / static_cast<double>(all_.counts[s]);
}

std::array<double, kMaxSeries> Digest::Mean(std::size_t i) const {
  std::array<double, kMaxSeries> means{};
  const Bucket& bucket = buckets_[i];
  for (std::size_t s = 0; s < kMaxSeries; ++s) {
    means[s] = bucket.counts[s] == 0 ? std::numeric_limits<double>::quiet_NaN()
                                     : bucket.sums[s] / static_cast<double>(bucket.counts[s]);
  }
  return means;
}

}  // namespace plot
