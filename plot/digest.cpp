/*
 * Keeps sums and counts per series in a fixed number of buckets. Open starts the next bucket,
 * merging neighbours in pairs when no slot is free, and Mean divides a bucket's sums by its
 * counts.
 */
#include "plot/digest.h"

#include <limits>

namespace plot {

Digest::Digest(std::size_t capacity) : buckets_(capacity) {}

void Digest::Open() {
  if (used_ == buckets_.size()) {
    for (std::size_t i = 0; i < used_ / 2; ++i) {
      const Bucket& left = buckets_[2 * i];
      const Bucket& right = buckets_[2 * i + 1];
      Bucket merged;
      for (std::size_t s = 0; s < kMaxSeries; ++s) {
        merged.sums[s] = left.sums[s] + right.sums[s];
        merged.counts[s] = left.counts[s] + right.counts[s];
      }
      // Merging in place works because slot i is never past the pair just read.
      buckets_[i] = merged;
    }
    used_ /= 2;
    span_ *= 2;
  }
  buckets_[used_++] = Bucket{};
  filled_ = 0;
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
