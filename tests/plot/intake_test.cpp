#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "plot/input/intake.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;

// `point` as read from input line `line`.
Point OnLine(Point point, std::uint64_t line) {
  point.line = line;
  return point;
}

TEST(Intake, LinesBecomePointsWithGapsWhereALineHasFewerNumbers) {
  Intake intake({}, kStart);
  intake.Take("1 2 3\n4");
  intake.Take("\nx 5\n\n6,nan");  // "x" is skipped; a blank line gives nothing
  const InputMsg first = intake.Collect(kStart + 300ms, WallAt(300ms));
  ASSERT_EQ(first.points.size(), 3u);
  EXPECT_EQ(first.points[0], OnLine(PointAt(100ms, {1, 2, 3}), 1));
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
  EXPECT_EQ(msg.points.front(), OnLine(PointAt(11s, {11}), 11));
  EXPECT_EQ(msg.points.back(), OnLine(PointAt(span, {double(count)}), count));
  EXPECT_EQ(msg.lines, count);
  EXPECT_TRUE(intake.Collect(kStart + span + 1s, WallAt(span + 1s)).points.empty()) << "taken once";
}

TEST(Intake, ColumnsPickFieldsInTheirOrder) {
  Intake intake({{3, {}}, {1, {}}}, kStart);
  EXPECT_EQ(intake.Collect(kStart, WallAt(0s)).series, 2u) << "the columns are the series from the start";
  intake.Take("eth0: 100 7 200\n");
  const InputMsg msg = intake.Collect(kStart + 1s, WallAt(1s));
  ASSERT_EQ(msg.points.size(), 1u);
  EXPECT_EQ(msg.points[0], OnLine(PointAt(1s, {7, kGap}), 1));
}

TEST(Intake, TheHeaderLinesNamesComeOnceInTheMessageAfterIt) {
  Intake intake({}, kStart);
  intake.Take("time;rx;tx\n");
  intake.Take("1;2");
  const InputMsg first = intake.Collect(kStart + 1s, WallAt(1s));
  EXPECT_EQ(first.names, (std::vector<std::string>{"time", "rx", "tx"}));
  EXPECT_EQ(first.skipped, 0u) << "the header's words are not skipped";
  intake.Take(";3\n");
  const InputMsg second = intake.Collect(kStart + 2s, WallAt(2s));
  EXPECT_TRUE(second.names.empty());
  ASSERT_EQ(second.points.size(), 1u);
  EXPECT_EQ(second.points[0], OnLine(PointAt(2s, {1, 2, 3}), 2)) << "the header is line 1";
}

// A column asked for by name that the input cannot give ends the input with a line for the user, and
// nothing after it is read.
TEST(Intake, AColumnNameTheInputCannotGiveEndsTheInput) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view mistake;
  };
  const Case cases[] = {
      {"the header lacks it", "iface rx_bytes tx_bytes\neth0 1 2\n", "--columns: the header line has no field 'rx?'"},
      {"no header line", "eth0 1 2\n", "--columns: no header line names 'rx?': the first line of input holds numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Intake intake({{0, "rx\x1b"}}, kStart);
    EXPECT_EQ(intake.Mistake(), "");
    intake.Take(c.input);
    intake.Take("5\n");
    EXPECT_EQ(intake.Mistake(), c.mistake) << "the name's controls are not written";
    const InputMsg msg = intake.Collect(kStart + 1s, WallAt(1s));
    EXPECT_TRUE(msg.ended);
    EXPECT_EQ(msg.mistake, intake.Mistake());
    EXPECT_TRUE(msg.points.empty());
  }
}

// Read whole, the input comes as the means of equal shares of its rows, each arriving when its middle row
// would have, rows spread evenly since the start; and its last row, the last value read.
TEST(Intake, TheWholeInputComesInAtMostTheBucketsAskedFor) {
  Intake intake({}, kStart, 4);
  for (int i = 1; i <= 10; ++i) intake.Take(std::to_string(i) + " " + std::to_string(-i) + "\n");
  intake.Finish();
  const InputMsg msg = intake.Collect(kStart + 10s, WallAt(10s));
  // Four rows a bucket once ten have come to four buckets of one: 1-4, 5-8, and 9-10 so far; each starts at
  // the line of its first row.
  EXPECT_EQ(msg.points, (std::vector<Point>{OnLine(PointAt(2500ms, {2.5, -2.5}), 1), OnLine(PointAt(6500ms, {6.5, -6.5}), 5),
                                            OnLine(PointAt(9500ms, {9.5, -9.5}), 9), OnLine(PointAt(10s, {10, -10}), 10)}));
  EXPECT_EQ(msg.series, 2u);
  EXPECT_EQ(msg.numbers, 20u);
  EXPECT_EQ(msg.lines, 10u);

  Intake few({}, kStart, 4);
  few.Take("1\nnone\n2\n3\n");
  EXPECT_EQ(few.Collect(kStart + 3s, WallAt(3s)).points,
            (std::vector<Point>{OnLine(PointAt(1s, {1}), 1), OnLine(PointAt(2s, {2}), 3), OnLine(PointAt(3s, {3}), 4)}))
      << "no more rows than buckets: each row as it is, on its own line";
}

}  // namespace
}  // namespace plot
