#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "plot/intake.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;

TEST(Intake, LinesBecomePointsWithGapsWhereALineHasFewerNumbers) {
  Intake intake({}, kStart);
  intake.Take("1 2 3\n4");
  intake.Take("\nx 5\n\n6,nan");  // "x" is skipped; a blank line gives nothing
  const InputMsg first = intake.Collect(kStart + 300ms, WallAt(300ms));
  ASSERT_EQ(first.points.size(), 3u);
  EXPECT_EQ(first.points[0], PointAt(100ms, {1, 2, 3}));
  EXPECT_EQ(first.points[1].values[0], 4);
  EXPECT_TRUE(std::isnan(first.points[1].values[1]) && std::isnan(first.points[1].values[2]));
  EXPECT_EQ(first.points[2].values[0], 5);
  EXPECT_EQ(first.series, 3u);
  EXPECT_EQ(first.numbers, 6u) << "a number counts once its token has ended: the 6 has";
  EXPECT_EQ(first.skipped, 1u);
  EXPECT_EQ(first.lines, 4u);
  EXPECT_EQ(first.at, kStart + 300ms);
  EXPECT_EQ(first.wallClock, WallAt(300ms));
  EXPECT_FALSE(first.ended);

  // The last line has no line break until the input ends.
  intake.Finish();
  const InputMsg last = intake.Collect(kStart + 400ms, WallAt(400ms));
  ASSERT_EQ(last.points.size(), 1u);
  EXPECT_EQ(last.points[0].values[0], 6);
  EXPECT_TRUE(std::isnan(last.points[0].values[1]));
  EXPECT_EQ(last.points[0].arrival, kStart + 400ms);
  EXPECT_EQ(last.series, 3u) << "the series seen so far";
  EXPECT_EQ(last.numbers, 7u);
}

TEST(Intake, LinesThatCameTogetherAreSpreadOverTheTimeSinceTheLastCollect) {
  Intake intake({}, kStart);
  EXPECT_TRUE(intake.Collect(kStart + 1s, WallAt(1s)).points.empty());
  intake.Take("10\n20\n30\n40\n");
  const InputMsg msg = intake.Collect(kStart + 1400ms, WallAt(1400ms));
  ASSERT_EQ(msg.points.size(), 4u);
  EXPECT_EQ(msg.points[0].arrival, kStart + 1100ms);
  EXPECT_EQ(msg.points[1].arrival, kStart + 1200ms);
  EXPECT_EQ(msg.points[2].arrival, kStart + 1300ms);
  EXPECT_EQ(msg.points[3].arrival, kStart + 1400ms);
}

TEST(Intake, AFloodKeepsOnlyTheLatestPointsWithTheirShareOfTheTime) {
  Intake intake({}, kStart);
  std::string lines;
  const std::size_t count = kHistoryCap + 10;
  for (std::size_t i = 1; i <= count; ++i) lines += std::to_string(i) + "\n";
  intake.Take(lines);
  const auto span = std::chrono::seconds(count);  // a second a line
  const InputMsg msg = intake.Collect(kStart + span, WallAt(span));
  ASSERT_EQ(msg.points.size(), kHistoryCap);
  EXPECT_EQ(msg.points.front(), PointAt(11s, {11}));
  EXPECT_EQ(msg.points.back(), PointAt(span, {double(count)}));
  EXPECT_EQ(msg.lines, count);
  EXPECT_TRUE(intake.Collect(kStart + span + 1s, WallAt(span + 1s)).points.empty()) << "taken once";
}

TEST(Intake, ColumnsPickFieldsInTheirOrder) {
  Intake intake({3, 1}, kStart);
  EXPECT_EQ(intake.Collect(kStart, WallAt(0s)).series, 2u) << "the columns are the series from the start";
  intake.Take("eth0: 100 7 200\n");
  const InputMsg msg = intake.Collect(kStart + 1s, WallAt(1s));
  ASSERT_EQ(msg.points.size(), 1u);
  EXPECT_EQ(msg.points[0], PointAt(1s, {7, kGap}));
}

}  // namespace
}  // namespace plot
