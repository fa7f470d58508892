/*
 * Feeds rows of known numbers to a Digest and checks the bucket means, first lines, extremes and
 * overall means it gives back. The rows are mostly plain counts, so the expected mean of a bucket
 * follows from its first and last row. A digest starts with one row a bucket and doubles that span
 * whenever a row comes that no longer fits, which is why the expected spans are powers of two. NaN
 * stands for a gap throughout, both in the rows given and in the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/input/digest.h"

namespace plot {
namespace {

std::array<double, kMaxSeries> Values(double first, double second = std::nan("")) {
  std::array<double, kMaxSeries> values{};
  // Must come before the two assignments: a series left at zero would count as a value instead of
  // a gap.
  values.fill(std::nan(""));
  values[0] = first;
  values[1] = second;
  return values;
}

// The first series' mean in each bucket.
std::vector<double> Means(const Digest& digest) {
  std::vector<double> means;
  for (std::size_t i = 0; i < digest.Size(); ++i) means.push_back(digest.Mean(i)[0]);
  return means;
}

// The input line of each bucket's first row.
std::vector<std::uint64_t> FirstLines(const Digest& digest) {
  std::vector<std::uint64_t> lines;
  for (std::size_t i = 0; i < digest.Size(); ++i) lines.push_back(digest.FirstLine(i));
  return lines;
}

// Rows 1, 2, 3... from lines 2, 4, 6...: each bucket knows the line its share of the input starts at.
TEST(Digest, BucketsCoverTheRowsEvenlyAndMergeTwoByTwoWhenFull) {
  struct Case {
    int rows;
    std::uint64_t span;
    std::vector<double> means;
    std::vector<std::uint64_t> firstLines;
  };
  // With four buckets, rows 1 to 4 fit at span 1. Row 5 finds them full, so they merge into 1.5
  // and 3.5 and row 5 opens a third bucket at span 2. Merging waits for a row without room: 16
  // rows still fit at span 4, and the 17th makes it 8.
  const Case cases[] = {
      {0, 1, {}, {}},
      {3, 1, {1, 2, 3}, {2, 4, 6}},
      {4, 1, {1, 2, 3, 4}, {2, 4, 6, 8}},
      {5, 2, {1.5, 3.5, 5}, {2, 6, 10}},
      {9, 4, {2.5, 6.5, 9}, {2, 10, 18}},
      {16, 4, {2.5, 6.5, 10.5, 14.5}, {2, 10, 18, 26}},
      {17, 8, {4.5, 12.5, 17}, {2, 18, 34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows 1, 2, 3...");
    Digest row_by_row(4);
    Digest at_once(4);
    std::vector<std::array<double, kMaxSeries>> rows;
    std::vector<std::uint64_t> lines;
    for (int row = 1; row <= c.rows; ++row) {
      // Twice the row number, so that a digest giving row numbers instead of input lines would
      // fail.
      const auto line = static_cast<std::uint64_t>(2 * row);
      row_by_row.Add(std::vector{Values(row)}, std::vector{line}, 1);
      rows.push_back(Values(row));
      lines.push_back(line);
    }
    // The same rows in one call must end in the same buckets, so merges in the middle of a batch
    // are covered too.
    at_once.Add(rows, lines, 1);
    for (const Digest* digest : {&row_by_row, &at_once}) {
      SCOPED_TRACE(digest == &at_once ? "at once" : "row by row");
      EXPECT_EQ(digest->Rows(), static_cast<std::uint64_t>(c.rows));
      EXPECT_EQ(digest->Span(), c.span);
      EXPECT_EQ(Means(*digest), c.means);
      EXPECT_EQ(FirstLines(*digest), c.firstLines);
    }
  }
}

TEST(Digest, AGapIsNoValueAndABucketWithoutValuesIsAGap) {
  Digest digest(2);
  digest.Add(std::vector{Values(1), Values(3)}, std::vector<std::uint64_t>{1, 2}, 2);
  digest.Add(std::vector{Values(std::nan("")), Values(5, 7)}, std::vector<std::uint64_t>{3, 4}, 2);
  ASSERT_EQ(digest.Size(), 2u);
  EXPECT_EQ(digest.Mean(0)[0], 2);
  EXPECT_TRUE(std::isnan(digest.Mean(0)[1])) << "no value of series 2 in rows 1 and 2";
  EXPECT_EQ(digest.Mean(1)[0], 5) << "row 3's gap is not a zero";
  EXPECT_EQ(digest.Mean(1)[1], 7);
  EXPECT_TRUE(std::isnan(digest.Mean(1)[2])) << "series the rows did not reach";
  EXPECT_EQ(digest.Lowest(0), 1);
  EXPECT_EQ(digest.Highest(0), 5) << "a gap is no value";
  // The mean of the three values 1, 3 and 5, not of the bucket means 2 and 5, which would give
  // 3.5.
  EXPECT_EQ(digest.OverallMean(0), 3);
}

// The buckets keep means, which flatten a spike among many rows; the extremes of the input are kept apart.
TEST(Digest, TheExtremesOfTheWholeInputEvenWhereMeansHideThem) {
  Digest digest(4);
  // A thousand rows in four buckets need a span of 256. Row 300 lands in bucket 1, whose mean is
  // (255 + 1000) / 256, about 4.9; row 700 lands in bucket 2, with (255 - 1000) / 256, about -2.9.
  // The bounds 5 and -3 below come from these.
  std::vector<std::array<double, kMaxSeries>> rows(1000, Values(1));
  rows[300] = Values(1000);
  rows[700] = Values(-1000);
  const std::vector<std::uint64_t> lines(rows.size(), 1);
  digest.Add(rows, lines, 1);
  for (std::size_t i = 0; i < digest.Size(); ++i) {
    EXPECT_LT(digest.Mean(i)[0], 5) << "bucket " << i;
    EXPECT_GT(digest.Mean(i)[0], -3) << "bucket " << i;
  }
  EXPECT_EQ(digest.Lowest(0), -1000);
  EXPECT_EQ(digest.Highest(0), 1000);
  EXPECT_EQ(digest.OverallMean(0), 0.998);
}

// However many rows come, the buckets stay within their number, at least half of them in use, each the
// mean of its equal share: rows 0, 1, 2... make bucket i's mean the middle of its rows.
TEST(Digest, AMillionRowsInAtMostTheBucketsGiven) {
  constexpr std::size_t kBuckets = 4096;
  constexpr std::uint64_t kRows = 1'000'003;
  Digest digest(kBuckets);
  // In batches of 1000 rows, which cross the buckets' bounds at every point.
  std::vector<std::array<double, kMaxSeries>> batch;
  std::vector<std::uint64_t> lines;
  for (std::uint64_t row = 0; row < kRows; ++row) {
    batch.push_back(Values(static_cast<double>(row)));
    lines.push_back(row + 1);
    // The second condition hands over the last 3 rows, which do not fill a batch and would
    // otherwise be lost.
    if (batch.size() == 1000 || row + 1 == kRows) {
      digest.Add(batch, lines, 1);
      batch.clear();
      lines.clear();
    }
  }
  ASSERT_LE(digest.Size(), kBuckets);
  ASSERT_GT(digest.Size(), kBuckets / 2);
  // A span of 128 would hold only 524288 rows in 4096 buckets; 256 holds 1048576, enough for all
  // of them.
  const std::uint64_t span = digest.Span();
  EXPECT_EQ(span, 256u) << "1M rows in 4096 buckets of 256";
  for (std::size_t i = 0; i < digest.Size(); ++i) {
    const std::uint64_t first = i * span;
    // The last bucket may be cut short by the end of the rows, so its last row is capped.
    const std::uint64_t last = std::min(first + span, kRows) - 1;
    ASSERT_EQ(digest.Mean(i)[0], static_cast<double>(first + last) / 2) << "bucket " << i;
    ASSERT_EQ(digest.FirstLine(i), first + 1) << "bucket " << i;
  }
  EXPECT_EQ(digest.Lowest(0), 0);
  EXPECT_EQ(digest.Highest(0), static_cast<double>(kRows - 1)) << "the last row alone in its bucket, mean or not";
  EXPECT_EQ(digest.OverallMean(0), static_cast<double>(kRows - 1) / 2);
  EXPECT_TRUE(std::isnan(digest.Lowest(1)) && std::isnan(digest.Highest(1)) && std::isnan(digest.OverallMean(1)))
      << "a series without a value";
  EXPECT_EQ(digest.Size(), 3907u) << "the last bucket holds the 3 rows past 3906 full ones";
}

}  // namespace
}  // namespace plot
