#pragma once
// The whole of an input, however long, in a bounded summary: the means of its rows over equal shares of
// it. Pure: no I/O, no clock; its memory is fixed when it is made.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "plot/input/reader.h"

namespace plot {

/// At most `capacity` buckets of consecutive rows, each keeping the mean of its rows series by series.
/// Rows fill buckets of `Span()` rows in order; when every bucket is full, neighbours merge two by two and
/// the span doubles, so the buckets always cover the rows evenly, the last one perhaps in part.
class Digest {
 public:
  /// Precondition: `capacity` even, 2 or more.
  explicit Digest(std::size_t capacity);

  /// Adds the next rows, in order: the first `count` values of a row are its series' (NaN: none), the rest
  /// are not read; `lines[i]` is the input line of rows[i]. Preconditions: count <= kMaxSeries, as many
  /// lines as rows.
  void Add(std::span<const std::array<double, kMaxSeries>> rows, std::span<const std::uint64_t> lines,
           std::size_t count);

  /// Rows added so far.
  [[nodiscard]] std::uint64_t Rows() const { return rows_; }
  /// Buckets holding rows.
  [[nodiscard]] std::size_t Size() const { return used_; }
  /// Rows a bucket holds; the last one may hold fewer.
  [[nodiscard]] std::uint64_t Span() const { return span_; }
  /// The mean of each series over bucket `i`'s rows, NaN where it has no value of the series; i < Size().
  [[nodiscard]] std::array<double, kMaxSeries> Mean(std::size_t i) const;
  /// The least and the greatest value of series `s` in every row added, and their mean; NaN when it has no
  /// value. The buckets keep means only, so these are the input's own extremes.
  [[nodiscard]] double Lowest(std::size_t s) const;
  [[nodiscard]] double Highest(std::size_t s) const;
  [[nodiscard]] double OverallMean(std::size_t s) const;
  /// The input line of bucket `i`'s first row; i < Size().
  [[nodiscard]] std::uint64_t FirstLine(std::size_t i) const { return buckets_[i].firstLine; }

 private:
  struct Bucket {
    std::array<double, kMaxSeries> sums{};
    std::array<std::uint64_t, kMaxSeries> counts{};
    std::uint64_t firstLine = 0;
  };
  /// Opens the next bucket, merging the buckets first when all are full.
  void Open();

  std::vector<Bucket> buckets_;
  Bucket all_;  // every row added
  std::array<double, kMaxSeries> lowest_{};
  std::array<double, kMaxSeries> highest_{};
  std::size_t used_ = 0;
  std::uint64_t span_ = 1;
  std::uint64_t filled_ = 1;  // rows in the last bucket; as if full before the first row, so that it opens one
  std::uint64_t rows_ = 0;
};

}  // namespace plot
