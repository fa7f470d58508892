// The commands' beat on a manual clock, a run's output turned into its sample, and the model taking a beat.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "plot/commands/beat.h"
#include "plot/model.h"
#include "plot/commands/sample.h"
#include "tests/plot/plot_models.h"

namespace plot {

// Beat::Due in a failure's message.
void PrintTo(const Beat::Due& due, std::ostream* out) {
  // GoogleTest finds PrintTo by the namespace of its argument, so the function has to stay in
  // `plot` and outside the unnamed namespace. For both commands starting and none to end it prints
  // "start 0 1, end".
  const auto list = [out](const std::vector<std::size_t>& commands) {
    for (const std::size_t command : commands) *out << ' ' << command;
  };
  *out << "start";
  list(due.start);
  *out << ", end";
  list(due.end);
}

namespace {

using namespace plot_models;

Capture Wrote(std::string_view output, std::string_view errors = {}) {
  Capture capture;
  capture.Output(output);
  capture.Errors(errors);
  return capture;
}

// No sample and a sample without values look alike here, so where the difference matters the tests
// ask has_value or look at the failure.
std::vector<double> ValuesOf(const std::optional<Sample>& sample) { return sample ? sample->values : std::vector<double>{}; }

TEST(Beat, EveryCommandStartsAtEachBeatAndItsMessageGoesOnceAllAreBack) {
  // Two commands, a beat every 100 ms, a timeout of 1 s and 0 for no limit on the samples. Times
  // are passed in by hand, so nothing here waits.
  Beat beat(2, 100ms, 1s, 0, {}, kStart);
  // The first beat is due at the start itself, not one interval later.
  EXPECT_EQ(beat.Advance(kStart), (Beat::Due{{0, 1}, {}}));
  EXPECT_FALSE(beat.Take(kStart, WallAt(0ms)).has_value());
  // Command 1 ends first on purpose: the message below still holds the samples by command and not
  // in the order the runs ended.
  beat.Ended(1, Wrote("3\n"), RunEnd::Status(0));
  EXPECT_FALSE(beat.Take(kStart + 4ms, WallAt(4ms)).has_value()) << "command 0 still runs";
  beat.Ended(0, Wrote("1 2\n"), RunEnd::Status(0));
  const std::optional<BeatMsg> first = beat.Take(kStart + 5ms, WallAt(5ms));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(ValuesOf(first->samples[0]), (std::vector<double>{1, 2}));
  EXPECT_EQ(ValuesOf(first->samples[1]), (std::vector<double>{3}));
  EXPECT_EQ(first->beats, 1u);
  EXPECT_EQ(first->skippedBeats, (std::vector<std::uint64_t>{0, 0}));
  // The message carries the times handed to the Take that returned it, not the time its beat
  // began.
  EXPECT_EQ(first->at, kStart + 5ms);
  EXPECT_EQ(first->wallClock, WallAt(5ms));
  EXPECT_FALSE(first->ended);
  EXPECT_FALSE(beat.Take(kStart + 6ms, WallAt(6ms)).has_value()) << "a beat's message goes once";

  // Counted from the beat at the start, not from the moment the message was taken.
  EXPECT_EQ(beat.Next(), kStart + 100ms);
  EXPECT_EQ(beat.Advance(kStart + 99ms), Beat::Due{}) << "nothing before the next beat";
  EXPECT_EQ(beat.Advance(kStart + 100ms), (Beat::Due{{0, 1}, {}}));
}

// A new beat closes the one before it: a slow command holds back its beat's message until the next
// beat at the latest, and its own result goes out with whichever beat is current when it ends.
TEST(Beat, ACommandStillRunningIsNotStartedAgainItsBeatIsSkippedAndCounted) {
  Beat beat(2, 100ms, 1s, 0, {}, kStart);
  beat.Advance(kStart);
  beat.Ended(0, Wrote("1\n"), RunEnd::Status(0));
  // Command 1 is still running and the next beat has not come, so beat 1 waits.
  EXPECT_FALSE(beat.Take(kStart + 10ms, WallAt(10ms)).has_value());

  // The next beat: command 1 still runs, so only command 0 starts, and beat 1's message goes as it is.
  EXPECT_EQ(beat.Advance(kStart + 100ms), (Beat::Due{{0}, {}}));
  EXPECT_TRUE(beat.Running(1));
  // Beat 2 has begun by now, yet this is beat 1's message, with an empty place for command 1.
  const std::optional<BeatMsg> first = beat.Take(kStart + 100ms, WallAt(100ms));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(ValuesOf(first->samples[0]), (std::vector<double>{1}));
  EXPECT_FALSE(first->samples[1].has_value()) << "no run of command 1 has ended";

  // Command 1's slow run ends during beat 2: its sample comes with that beat's.
  beat.Ended(1, Wrote("7\n"), RunEnd::Status(0));
  beat.Ended(0, Wrote("2\n"), RunEnd::Status(0));
  const std::optional<BeatMsg> second = beat.Take(kStart + 150ms, WallAt(150ms));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(ValuesOf(second->samples[0]), (std::vector<double>{2}));
  EXPECT_EQ(ValuesOf(second->samples[1]), (std::vector<double>{7}));
  EXPECT_EQ(second->beats, 2u);
  // Command 1 missed the start at 100 ms, so one beat is counted against it; command 0 missed
  // none.
  EXPECT_EQ(second->skippedBeats, (std::vector<std::uint64_t>{0, 1}));

  EXPECT_EQ(beat.Advance(kStart + 200ms), (Beat::Due{{0, 1}, {}})) << "back, it starts again";
}

TEST(Beat, ARunThatReachesItsTimeoutIsEndedOnceAndFailsAsTimedOut) {
  // With a beat of 100 ms and a timeout of 250 ms, command 0 runs through the beats at 100 and 200
  // ms before its time is up, while command 1 ends and starts again at each.
  Beat beat(2, 100ms, 250ms, 0, {}, kStart);
  beat.Advance(kStart);
  beat.Ended(1, Wrote("5\n"), RunEnd::Status(0));
  EXPECT_EQ(beat.Advance(kStart + 100ms), (Beat::Due{{1}, {}}));
  beat.Ended(1, Wrote("5\n"), RunEnd::Status(0));
  EXPECT_EQ(beat.Advance(kStart + 200ms), (Beat::Due{{1}, {}}));
  beat.Ended(1, Wrote("5\n"), RunEnd::Status(0));
  // Next is the earlier of the coming beat at 300 ms and the timeout of command 0, which started
  // at 0.
  EXPECT_EQ(beat.Next(), kStart + 250ms) << "the timeout comes before the next beat";
  // The second list of a Due names the runs to end. It only asks for that: command 0 counts as
  // running until Ended is called for it.
  EXPECT_EQ(beat.Advance(kStart + 250ms), (Beat::Due{{}, {0}}));
  EXPECT_EQ(beat.Advance(kStart + 260ms), Beat::Due{}) << "told to end once";
  // Once the run has been told to end, its timeout no longer counts and the next beat is the
  // nearest time again.
  EXPECT_EQ(beat.Next(), kStart + 300ms);

  // However it ended, it was ended for its time: it fails, and what it wrote is not taken.
  beat.Ended(0, Wrote("9\n"), RunEnd::Signal(9));
  std::optional<BeatMsg> msg;
  // Three beats have begun and no message was taken yet, so the messages have queued up and each
  // Take hands out one. The last is that of beat 3, in which command 0 came back.
  for (int taken = 0; taken < 3; ++taken) msg = beat.Take(kStart + 261ms, WallAt(261ms));
  ASSERT_TRUE(msg.has_value());
  ASSERT_TRUE(msg->samples[0].has_value());
  // The reason names the timeout and not the signal that ended the run, and the "9" it wrote does
  // not become a value.
  EXPECT_EQ(msg->samples[0]->failure, "timed out after 0.25 s");
  EXPECT_TRUE(msg->samples[0]->values.empty());
  // Command 0 missed the beats at 100 and 200 ms.
  EXPECT_EQ(msg->skippedBeats, (std::vector<std::uint64_t>{2, 0}));
  EXPECT_EQ(beat.Advance(kStart + 300ms), (Beat::Due{{0, 1}, {}}));
}

TEST(Beat, TheLastOfTheSamplesEndsOnceItsRunsAreBack) {
  // The 2 is the number of samples after which the beat ends; the other tests pass 0 and go on
  // without end.
  Beat beat(1, 100ms, 1s, 2, {}, kStart);
  beat.Advance(kStart);
  beat.Ended(0, Wrote("1\n"), RunEnd::Status(0));
  const std::optional<BeatMsg> first = beat.Take(kStart + 1ms, WallAt(1ms));
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->ended);

  EXPECT_EQ(beat.Advance(kStart + 100ms), (Beat::Due{{0}, {}}));
  // The last run started at 100 ms, and with a timeout of 1 s it is due to end at 1100 ms.
  EXPECT_EQ(beat.Next(), kStart + 1100ms) << "no beat after the last: only its run's timeout";
  // No further beat will come to close this one, so its message depends on the run's return, or on
  // its timeout.
  EXPECT_FALSE(beat.Take(kStart + 500ms, WallAt(500ms)).has_value()) << "the last beat waits for its run";
  beat.Ended(0, Wrote("2\n"), RunEnd::Status(0));
  const std::optional<BeatMsg> last = beat.Take(kStart + 600ms, WallAt(600ms));
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->ended);
  EXPECT_EQ(last->beats, 2u);
  EXPECT_TRUE(beat.Done());
  // An empty Next tells the caller that there is nothing left to wait for.
  EXPECT_FALSE(beat.Next().has_value());
  EXPECT_EQ(beat.Advance(kStart + 700ms), Beat::Due{});
}

TEST(Beat, BeatsMissedByALateCallerAreNotMadeUp) {
  Beat beat(1, 100ms, 1s, 0, {}, kStart);
  beat.Advance(kStart);
  beat.Ended(0, Wrote("1\n"), RunEnd::Status(0));
  ASSERT_TRUE(beat.Take(kStart, WallAt(0ms)).has_value());
  // The beats at 100, 200 and 300 ms have all passed, but the command is due once and not three
  // times.
  EXPECT_EQ(beat.Advance(kStart + 350ms), (Beat::Due{{0}, {}}));
  // 400 and not 450: a late call does not shift the beats that follow.
  EXPECT_EQ(beat.Next(), kStart + 400ms) << "in step with the beats from the start";
  beat.Ended(0, Wrote("2\n"), RunEnd::Status(0));
  const std::optional<BeatMsg> late = beat.Take(kStart + 351ms, WallAt(351ms));
  ASSERT_TRUE(late.has_value());
  // Counts the beats that were started, so the ones passed over leave no hole in the count.
  EXPECT_EQ(late->beats, 2u);
}

TEST(Sample, OutputAndEndBecomeNumbersOrAFailure) {
  const std::string manyAccents(300, 'a');
  struct Case {
    std::string_view name;
    std::string output;
    std::string errors;
    RunEnd end;
    std::optional<std::chrono::milliseconds> timedOut;
    std::vector<std::size_t> columns;
    std::vector<double> values;
    std::string failure;
    std::uint64_t numbers;
    std::uint64_t skipped;
  };
  // A failure leaves no values and both counts at 0, even where the output held a number, as in
  // "5" with status 2. Fields are numbered from 1, and those not asked for are not counted as
  // skipped: 1/300 and 999 leave `skipped` at 0. The last case starts with a two-byte é and keeps
  // kErrorLineShown - 1 letters after it, so the cut counts characters and not bytes.
  const Case cases[] = {
      {"every number of every line, in order", "1 2\n3\n", "", RunEnd::Status(0), {}, {}, {1, 2, 3}, "", 3, 0},
      {"words are skipped and counted", "load 1.5 x\n", "warning\n", RunEnd::Status(0), {}, {}, {1.5}, "", 1, 2},
      {"the fields asked for (/proc/loadavg)", "0.5 0.25 0.75 1/300 999\n", "", RunEnd::Status(0), {}, {1, 2, 3},
       {0.5, 0.25, 0.75}, "", 3, 0},
      {"numbers past the eighth are skipped", "1 2 3 4\n5 6 7 8 9 10\n", "", RunEnd::Status(0), {}, {},
       {1, 2, 3, 4, 5, 6, 7, 8}, "", 8, 2},
      {"a status other than 0, with its standard error's first line", "5\n",
       "grep: x: No such file\nsecond line\n", RunEnd::Status(2), {}, {}, {},
       "exit status 2: grep: x: No such file", 0, 0},
      {"no number", "hello\n", "", RunEnd::Status(0), {}, {}, {}, "no number in its output", 0, 0},
      {"killed", "", "", RunEnd::Signal(9), {}, {}, {}, "killed by signal 9", 0, 0},
      {"not started", "", "", RunEnd::Unstarted("No such file or directory"), {}, {}, {},
       "cannot start: No such file or directory", 0, 0},
      {"timed out, whatever its status", "1\n", "", RunEnd::Status(0), 10s, {}, {}, "timed out after 10 s", 0, 0},
      {"standard error made printable, its CR LF dropped", "", "\x1b[31mred\r\nnext", RunEnd::Status(1), {}, {}, {},
       "exit status 1: ?[31mred", 0, 0},
      {"a long line of standard error is cut", "", "\xc3\xa9" + manyAccents, RunEnd::Status(1), {}, {}, {},
       "exit status 1: \xc3\xa9" + manyAccents.substr(0, kErrorLineShown - 1), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Column> columns;
    // The names stay empty, since TakeSample is checked here for numbers and failures only.
    for (const std::size_t field : c.columns) columns.push_back(Column{.field = field, .name = {}});
    const Sample sample = TakeSample(Wrote(c.output, c.errors), c.end, c.timedOut, columns);
    EXPECT_EQ(sample.values, c.values);
    EXPECT_EQ(sample.failure, c.failure);
    EXPECT_EQ(sample.numbers, c.numbers);
    EXPECT_EQ(sample.skipped, c.skipped);
  }
}

TEST(Sample, OutputPastItsCapIsCountedAndTheErrorLineIsBounded) {
  Capture capture;
  const std::string chunk(10'000, '7');
  // Ten chunks of 10,000 bytes make 100,000; what lies past kOutputCap is dropped but counted, so
  // kept and cut add up to what was written.
  for (int i = 0; i < 10; ++i) capture.Output(chunk);
  EXPECT_EQ(capture.Kept().size(), kOutputCap);
  EXPECT_EQ(capture.Cut(), 100'000 - kOutputCap);
  // The count has to survive into the sample, which is where the model gets the number for its
  // footer.
  EXPECT_EQ(TakeSample(capture, RunEnd::Status(0), {}, {}).cut, 100'000 - kOutputCap);

  Capture errors;
  // The line is split over two reads, and the read holding its end also brings the start of the
  // next line. Nothing after the line break is taken, in that read or a later one.
  errors.Errors("ab");
  errors.Errors("c\nd");
  errors.Errors("e");
  EXPECT_EQ(errors.ErrorLine(), "abc") << "the first line, across reads";
  Capture endless;
  // No line break ever comes, so only the cap keeps the stored line from growing with the output.
  for (int i = 0; i < 10; ++i) endless.Errors(chunk);
  EXPECT_EQ(endless.ErrorLine().size(), kErrorLineCap);
}

// Zeros at the end go, those after the point stay: 250 ms is "0.25 s" and 50 ms is "0.05 s".
TEST(Sample, SecondsAreWrittenWithTheDigitsTheyNeed) {
  EXPECT_EQ(SecondsText(1000ms), "1 s");
  EXPECT_EQ(SecondsText(250ms), "0.25 s");
  EXPECT_EQ(SecondsText(1500ms), "1.5 s");
  EXPECT_EQ(SecondsText(50ms), "0.05 s");
}

// A model of `commands` on a beat, live on a terminal of 80 x 14.
model Watching(std::vector<std::string> commands) {
  Settings settings;
  settings.commands = std::move(commands);
  model m = CommandsModel(std::move(settings), nullptr);
  // Size and liveness are set directly instead of through messages, so a test starts with its
  // first beat.
  m.width = 80;
  m.height = 14;
  m.live = true;
  return m;
}

// A run that failed has a reason and no values; the model leaves a gap for it.
Sample Failed(std::string why) {
  Sample sample;
  sample.failure = std::move(why);
  return sample;
}

TEST(CommandsModel, SeriesFollowTheCommandsInOrderWhicheverReportsFirst) {
  model m = Watching({"uptime", "df"});
  EXPECT_EQ(m.inputName, "2 commands every 1 s");
  // The slower first command reports at the second beat only, with two numbers: the second's series moves up.
  m = Update(std::move(m), BeatAt(10ms, 1, {std::nullopt, Numbers({5})})).first;
  EXPECT_EQ(m.data.series, 1u);
  EXPECT_EQ(m.names, (std::vector<std::string>{"df"}));
  // "uptime" comes first in the settings, so its two series go in front of "df", which moves from
  // index 0 to 2. A command with more than one series gets numbered names, one with a single
  // series keeps its bare name.
  m = Update(std::move(m), BeatAt(1010ms, 2, {Numbers({1, 2}), Numbers({6})})).first;
  EXPECT_EQ(m.data.series, 3u);
  EXPECT_EQ(m.names, (std::vector<std::string>{"uptime #1", "uptime #2", "df"}));
  ASSERT_EQ(m.data.history.Size(), 2u);
  // The point recorded before the move is rewritten as well: its 5 follows "df" to index 2, and
  // the two new series get gaps before it. Otherwise the old 5 would be drawn as part of "uptime".
  EXPECT_EQ(m.data.history.At(0), PointAt(10ms, {kGap, kGap, 5}));
  EXPECT_EQ(m.data.history.At(1), PointAt(1010ms, {1, 2, 6}));
  // One number from the first beat and three from the second, on two lines: a beat counts as one
  // line whatever the number of commands.
  EXPECT_EQ(m.numbers, 4u);
  EXPECT_EQ(m.lines, 2u);
  EXPECT_EQ(m.input, InputState::Reading);
}

TEST(CommandsModel, NamesGivenBeforeTheFirstBeatStayAndTheRestAreTheCommands) {
  model m = Watching({"uptime", "df"});
  m.names = {"load"};
  m = Update(std::move(m), BeatAt(10ms, 1, {Numbers({1, 2}), Numbers({3})})).first;
  // The given name replaces only the first. The second series of "uptime" is still #2, since the
  // number is its place within the command.
  EXPECT_EQ(m.names, (std::vector<std::string>{"load", "uptime #2", "df"}));
}

TEST(CommandsModel, AFailureLeavesAGapAndIsShownUntilTheCommandRunsWell) {
  model m = Watching({"a", "b"});
  m = Update(std::move(m), BeatAt(10ms, 1, {Numbers({1}), Numbers({2})})).first;
  // The other command's value is recorded as usual: a failure costs only the series of its own
  // command.
  m = Update(std::move(m), BeatAt(1010ms, 2, {Failed("exit status 3: oops"), Numbers({4})})).first;
  EXPECT_EQ(m.data.history.At(1), PointAt(1010ms, {kGap, 4}));
  // The index of the command that failed last, not of a series; its reason is kept with the
  // command.
  EXPECT_EQ(m.lastFailure, 0u);
  EXPECT_EQ(m.commands[0].failure, "exit status 3: oops");
  // Command 0 is still running in this beat, so there is no news of it and the failure stays on
  // show.
  m = Update(std::move(m), BeatAt(2010ms, 3, {std::nullopt, Numbers({5})})).first;
  EXPECT_EQ(m.lastFailure, 0u) << "no run of it has ended since";
  m = Update(std::move(m), BeatAt(3010ms, 4, {Numbers({6}), Numbers({7})})).first;
  // A good run clears both the index and the reason, so the footer goes back to its counts.
  EXPECT_FALSE(m.lastFailure.has_value());
  EXPECT_EQ(m.commands[0].failure, "");
}

TEST(CommandsModel, NumbersPastTheEighthSeriesAreSkipped) {
  model m = Watching({"a", "b"});
  m = Update(std::move(m), BeatAt(10ms, 1, {Numbers({1, 2, 3, 4, 5, 6}), Numbers({7, 8, 9, 10})})).first;
  EXPECT_EQ(m.data.series, 8u);
  // The first command takes six of the eight series and leaves two for the second, whose 9 and 10
  // are counted as skipped.
  EXPECT_EQ(m.commands[1].series, 2u);
  EXPECT_EQ(m.data.history.At(0), PointAt(10ms, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(m.numbers, 8u);
  EXPECT_EQ(m.skipped, 2u);
}

// The last line of the live screen of `m`, without colours.
std::string Footer(model m) {
  // `m` is a copy, so turning colours off does not reach the caller's model. Without them the
  // footer can be compared as plain text, with no escape sequences in it.
  m.settings.color = false;
  const std::string screen = View(m);
  return screen.substr(screen.rfind('\n') + 1);
}

TEST(CommandsModel, TheFooterShowsTheLatestFailureCutToTheWidthThenSkippedBeatsAndCutBytes) {
  const Sample notFound = Failed("exit status 1: cat: /nonexistent/file: No such file or directory");
  model m = Update(Watching({"echo 1", "cat /nonexistent/file"}), BeatAt(10ms, 1, {Numbers({1}), Numbers({2})})).first;
  EXPECT_EQ(Footer(m), "  Q  Quit |  P  Pause |  R  Rate | 2 read, 0 skipped | last 15:05:09");

  BeatMsg failing = BeatAt(1010ms, 2, {Numbers({1}), notFound});
  m = Update(std::move(m), failing).first;
  // The line fills its 80 cells: 34 for the keys with their bars and 46 for the failure, which is
  // cut in the middle of the path.
  EXPECT_EQ(Footer(m), "  Q  Quit |  P  Pause |  R  Rate | cat /nonexistent/file: exit status 1: cat: /n")
      << "why takes the counts' place";

  // One total for each command; the footer shows their sum, 2 + 1 = 3.
  failing.skippedBeats = {2, 1};
  // Set on the sample of the command that ran well: the bytes cut are reported beside the failure
  // of the other one.
  failing.samples[0]->cut = 1000;
  m = Update(std::move(m), failing).first;
  // The short keys take 14 cells and the two pieces of news 35 with their bars, which leaves 31
  // for the failure and the blank before it.
  EXPECT_EQ(Footer(m), "  Q   P   R  | cat /nonexistent/file: exit st | 3 beats skipped | 1000 bytes cut")
      << "the keys shrink first";

  BeatMsg wellAgain = BeatAt(3010ms, 4, {Numbers({1}), Numbers({2})});
  // The same totals are sent again and the footer still says 3: skipped beats arrive as running
  // totals and are not added up from message to message, unlike the bytes cut, which stay at 1000
  // without being sent again.
  wellAgain.skippedBeats = {2, 1};
  m = Update(std::move(m), wellAgain).first;
  // Six read: two in the first beat, one in each of the two failing messages, where only "echo 1"
  // gave a number, and two in this one.
  EXPECT_EQ(Footer(m), "  Q   P   R  | 6 read, 0 skipped | last 15:05:12 | 3 beats skipped | 1000 bytes cut")
      << "once the command runs well again";
}

// A failure in a wide script is cut by the cells it takes, so that the news after it stays on the line.
TEST(CommandsModel, AFailureInAWideScriptIsCutByItsCells) {
  // The text is longer than the space on purpose. Counting bytes or characters instead of cells
  // would give a different cut, as the wide characters take three bytes but two cells.
  BeatMsg failing = BeatAt(10ms, 1, {Failed("exit status 1: データが見つかりません。設定ファイルを確認してください")});
  failing.skippedBeats = {2};
  const model m = Update(Watching({"cat 設定"}), failing).first;
  // 15 cells of keys, 47 of the failure (each of these characters takes two), 18 of news: 80.
  EXPECT_EQ(Footer(m), "  Q   P   R  | cat 設定: exit status 1: データが見つかりません | 2 beats skipped");
}

}  // namespace
}  // namespace plot
