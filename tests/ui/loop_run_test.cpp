// Whole runs of the loop: what reaches Update, how each way out ends, and what the terminal sees on the
// way. Runs are stepped by hand on the test's thread with a manual clock (RunScript), but for the few whose
// subject is the loop's threads: a key reader that waits for room in the queue, a stream that waits for the
// loop to take its messages, and a job-control stop that waits for the loop's thread to give the screen
// back (RunThreaded).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <future>
#include <variant>
#include <vector>

#include "tests/support/loop_backend.h"
#include "tests/support/screen.h"
#include "ui/runner/runner.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using testsupport::Event;
using testsupport::Failing;
using testsupport::Happening;
using testsupport::kAwaitPaint;
using testsupport::kAwaitTasks;
using testsupport::kInterrupt;
using testsupport::kRepaintPatience;
using testsupport::kStopAndContinue;
using testsupport::kTerminate;
using testsupport::ManualClock;
using testsupport::Press;
using testsupport::ScriptedTerminal;
using testsupport::SizeOf;

struct Done {
  std::string label;
};
using Msg = std::variant<KeyMsg, WindowSizeMsg, Done>;
using Command = Cmd<Msg>;

struct Model {
  std::vector<std::string> seen;  // every message Update handled, in order
};

// What Update does on a message, by its entry in Model::seen ("key q", "done slow"); "init" for Init.
struct Reaction {
  std::string to;
  std::function<std::optional<Command>()> make;
};
using Reactions = std::vector<Reaction>;

std::string Describe(const Msg& msg) {
  if (const auto* key = std::get_if<KeyMsg>(&msg)) return "key " + key->name;
  if (const auto* size = std::get_if<WindowSizeMsg>(&msg)) {
    return "size " + std::to_string(size->width) + "x" + std::to_string(size->height);
  }
  return "done " + std::get<Done>(msg).label;
}

struct Outcome {
  RunResult<Model> result;
  std::vector<Happening> log;
  int inits = 0;
  int views = 0;
  std::optional<TerminalSetup> setup = {};  // how the run asked for its terminal (RunScript only)
};

struct Scenario {
  std::vector<Event> script = {};
  Reactions reactions = {};
  int failingView = 0;  // the View call that throws, counted from 1; 0 for none
  std::chrono::microseconds updateTime{0};  // how long each Update works
  std::function<std::string(const Model&)> screen = {};  // what View shows; "view N" (N counts the calls) if empty
  testsupport::Reads reads = testsupport::Reads::Everything;
  ManualClock* clock = nullptr;  // the run's clock, for a test that reads it; one of the run's own if none
  Options options = {};
};

// The application of `scenario`, counting its calls in `outcome`; `work` lets each Update's time pass.
Application<Model, Msg> AppOf(const Scenario& scenario, Outcome& outcome, std::function<void()> work) {
  const auto react = [&scenario](const std::string& entry) -> std::optional<Command> {
    for (const Reaction& reaction : scenario.reactions) {
      if (reaction.to == entry) return reaction.make();
    }
    return std::nullopt;
  };
  return {
      .init =
          [&outcome, react] {
            ++outcome.inits;
            return react("init");
          },
      .update =
          [react, work](Model model, Msg msg) {
            work();
            model.seen.push_back(Describe(msg));
            auto cmd = react(model.seen.back());
            return std::pair{std::move(model), std::move(cmd)};
          },
      .view =
          [&scenario, &outcome](const Model& model) {
            if (++outcome.views == scenario.failingView) throw std::runtime_error("failed on purpose");
            if (scenario.screen) return scenario.screen(model);
            return "view " + std::to_string(outcome.views);
          },
  };
}

// Steps a run through `scenario`'s script on a manual clock, then on from deadline to deadline until it ends.
Outcome RunScript(const Scenario& scenario) {
  Outcome outcome{RunResult<Model>{Model{}, std::nullopt}, {}, 0, 0};
  ManualClock ownClock;
  ManualClock& clock = scenario.clock ? *scenario.clock : ownClock;
  {
    testsupport::SteppedRun<Model, Msg> run(
        Model{}, AppOf(scenario, outcome, [&] { clock.Advance(scenario.updateTime); }), clock, scenario.reads,
        scenario.options);
    outcome.setup = run.Setup();
    run.Play(scenario.script);
    EXPECT_TRUE(run.RunToEnd()) << "the run waits for an event the script does not bring";
    if (run.Result()) outcome.result = std::move(*run.Result());
    outcome.log = run.Log();
  }
  return outcome;
}

// Runs `scenario` on the real loop, its script played by a key reader's thread of its own.
Outcome RunThreaded(const Scenario& scenario) {
  Outcome outcome{RunResult<Model>{Model{}, std::nullopt}, {}, 0, 0};
  std::mutex mutex;
  const auto work = [&scenario] {
    const auto busyUntil = std::chrono::steady_clock::now() + scenario.updateTime;
    while (std::chrono::steady_clock::now() < busyUntil) {
    }
  };
  auto open = [&](EventSink& sink, const TerminalSetup&) {
    return std::make_unique<ScriptedTerminal>(sink, scenario.script, outcome.log, mutex);
  };
  outcome.result = detail::RunWith(Model{}, AppOf(scenario, outcome, work), Options{}, open);
  return outcome;
}

std::string ErrorText(const RunResult<Model>& result) { return result.error ? result.error->what() : "(none)"; }

std::vector<std::string> Kinds(const std::vector<Happening>& log) {
  std::vector<std::string> kinds;
  for (const Happening& happening : log) kinds.push_back(happening.what);
  return kinds;
}

// The screen as the terminal shows it just before the hand-back.
std::string TopRowBeforeHandBack(const std::vector<Happening>& log) {
  testsupport::Screen screen(80, 24);
  for (const Happening& happening : log) {
    if (happening.bytes == HandBackSequence(true)) break;
    if (happening.what == "write") screen.Feed(happening.bytes);
  }
  return screen.Row(0);
}

void ExpectTerminalGivenBack(const std::vector<Happening>& log) {
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front().bytes, TakeoverSequence(true));
  std::size_t handBack = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].bytes == HandBackSequence(true)) handBack = i;
  }
  ASSERT_GT(handBack, 0u) << "no hand-back written";
  ASSERT_LT(handBack + 1, log.size());
  EXPECT_EQ(log[handBack + 1].what, "restore");
  for (std::size_t i = handBack + 1; i < log.size(); ++i) EXPECT_NE(log[i].what, "write") << "written after hand-back";
}

const std::function<std::optional<Command>()> kQuit = [] { return Command::Quit(); };

TEST(Run, MessagesReachUpdateInArrivalOrderAndQuitEndsCleanly) {
  const auto outcome = RunScript({
      // A size equal to the one before is dropped; one that changes only the height, or only the width,
      // is not.
      .script = {Press("a"), SizeOf(80, 24), SizeOf(80, 24), Press("b"), SizeOf(100, 30), SizeOf(100, 31),
                 SizeOf(101, 31), Press("q")},
      .reactions = {{"key q", kQuit}},
  });
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  EXPECT_EQ(outcome.result.model.seen, (std::vector<std::string>{"key a", "size 80x24", "key b", "size 100x30",
                                                                 "size 100x31", "size 101x31", "key q"}));
  EXPECT_EQ(outcome.inits, 1);
  // Once before the first message, once after each Update, once more at the end.
  EXPECT_EQ(outcome.views, 9);
  ExpectTerminalGivenBack(outcome.log);
  EXPECT_EQ(TopRowBeforeHandBack(outcome.log), "view 9");
}

TEST(Run, EachWayOutEndsAsItShould) {
  struct Case {
    std::string_view name;
    std::vector<Event> script;
    std::string error;
    std::vector<std::string> seen;
    int views;  // a clean end composes one screen more
  };
  const Case cases[] = {
      {"terminate signal", {Press("a"), kTerminate}, "(none)", {"key a"}, 3},
      {"interrupt signal", {Press("a"), kInterrupt}, "program was killed: program was interrupted", {"key a"}, 2},
      {"interrupt, then terminate", {kInterrupt, kTerminate}, "program was killed: program was interrupted", {}, 1},
      {"terminate, then interrupt", {kTerminate, kInterrupt}, "(none)", {}, 2},
      {"input failure",
       {Press("a"), Failing("error reading input: Input/output error")},
       "program was killed: error reading input: Input/output error",
       {"key a"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = RunScript({.script = c.script});
    EXPECT_EQ(ErrorText(outcome.result), c.error);
    EXPECT_EQ(outcome.result.model.seen, c.seen);
    EXPECT_EQ(outcome.views, c.views);
    ExpectTerminalGivenBack(outcome.log);
    EXPECT_EQ(Kinds(outcome.log).back(), "restore");
  }
}

// The signal keys are the terminal's business: the option reaches the terminal as it opens, whatever else
// the options say.
TEST(Run, TheTerminalKeepsItsSignalKeysWhenTheOptionsSaySo) {
  struct Case {
    std::string_view name;
    Options options;
    bool signalKeys;
  };
  const Case cases[] = {
      {"the default", {}, false},
      {"signal keys", {.signalKeys = true}, true},
      {"signal keys on the normal screen", {.altScreen = false, .signalKeys = true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = RunScript({.script = {kTerminate}, .options = c.options});
    ASSERT_TRUE(outcome.setup.has_value()) << "the terminal was not opened";
    EXPECT_EQ(outcome.setup->signalKeys, c.signalKeys);
  }
}

// With the signal keys on, Ctrl+C comes as an interrupt and Ctrl+Z as a stop and a continue. The result
// tells an interrupt apart from every other way out, so that a program may take it as the user's way out;
// the terminal is given back either way, and only the first signal counts.
TEST(Run, AnInterruptIsToldApartFromTheOtherWaysOut) {
  struct Case {
    std::string_view name;
    std::vector<Event> script;
    bool interrupted;
    std::string error;
    std::vector<std::string> notes;  // of the stop and continue
  };
  const std::string kInterruptedError = "program was killed: program was interrupted";
  const Case cases[] = {
      {"Ctrl+C", {Press("a"), kInterrupt}, true, kInterruptedError, {}},
      {"Ctrl+Z, fg, then Ctrl+C", {kStopAndContinue, kInterrupt}, true, kInterruptedError, {"given back", "repainted"}},
      {"Ctrl+C, then a terminate signal", {kInterrupt, kTerminate}, true, kInterruptedError, {}},
      {"a terminate signal, then Ctrl+C", {kTerminate, kInterrupt}, false, "(none)", {}},
      {"the quit command", {Press("q")}, false, "(none)", {}},
      {"Ctrl+Z, fg, then the quit command", {kStopAndContinue, Press("q")}, false, "(none)", {"given back", "repainted"}},
      {"an input failure", {Failing("error reading input: Input/output error")}, false,
       "program was killed: error reading input: Input/output error", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome =
        RunScript({.script = c.script, .reactions = {{"key q", kQuit}}, .options = {.signalKeys = true}});
    EXPECT_EQ(outcome.result.interrupted, c.interrupted);
    EXPECT_EQ(ErrorText(outcome.result), c.error);
    std::vector<std::string> notes;
    for (const std::string& kind : Kinds(outcome.log)) {
      if (kind.ends_with("given back") || kind.ends_with("repainted")) notes.push_back(kind);
    }
    EXPECT_EQ(notes, c.notes);
    ExpectTerminalGivenBack(outcome.log);
  }
}

TEST(Run, PanicIsReportedAfterTheTerminalIsGivenBack) {
  const auto fail = []() -> std::optional<Command> { throw std::runtime_error("failed on purpose"); };
  struct Case {
    std::string_view name;
    Scenario scenario;
    // The model as it was before the failing call; Update takes it, so after a failing Update there is
    // nothing to compare (the run's model is discarded on a failure).
    std::optional<std::vector<std::string>> seen;
  };
  const Case cases[] = {
      {"in Init", {.reactions = {{"init", fail}}}, std::vector<std::string>{}},
      {"in Update", {.script = {Press("a"), Press("!")}, .reactions = {{"key !", fail}}}, std::nullopt},
      {"in View", {.script = {Press("a"), Press("b")}, .failingView = 3}, std::vector<std::string>{"key a", "key b"}},
      {"in a timer command",
       {.script = {Press("a")},
        .reactions = {{"key a",
                       [] {
                         return Command::Tick(1ms, [](auto) -> Done { throw std::runtime_error("failed on purpose"); });
                       }}}},
       std::vector<std::string>{"key a"}},
      {"in a command of its own",
       {.script = {Press("a"), kAwaitTasks},
        .reactions = {{"key a",
                       [] {
                         return Command([](std::stop_token) -> std::optional<Msg> {
                           throw std::runtime_error("failed on purpose");
                         });
                       }}}},
       std::vector<std::string>{"key a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = RunScript(c.scenario);
    EXPECT_EQ(ErrorText(outcome.result), "program was killed: program experienced a panic");
    if (c.seen) {
      EXPECT_EQ(outcome.result.model.seen, *c.seen);
    }
    ExpectTerminalGivenBack(outcome.log);
    ASSERT_FALSE(outcome.log.empty());
    EXPECT_EQ(outcome.log.back().what, "report");
    EXPECT_EQ(outcome.log.back().bytes, "Caught panic:\n\nfailed on purpose\n\nRestoring terminal...\n\n");
  }
}

// A screen that changes every millisecond is painted in every 1/60 s slot: the run paints at
// the full rate, not slower. The median gap between paints is robust to a late wake-up now and then.
TEST(Run, PaintsAChangingScreenSixtyTimesASecond) {
  int ticks = 0;
  const auto tick = [&]() -> std::optional<Command> {
    if (++ticks > 400) return Command::Quit();
    return Command::Tick(1ms, [](auto) { return Done{"tick"}; });
  };
  const auto outcome = RunScript({.reactions = {{"init", tick}, {"done tick", tick}}});
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  std::vector<std::chrono::nanoseconds> gaps;
  std::optional<std::chrono::steady_clock::time_point> last;
  for (const Happening& happening : outcome.log) {
    if (happening.what != "write" || !happening.bytes.starts_with("\x1b[H")) continue;
    if (last) gaps.push_back(happening.at - *last);
    last = happening.at;
  }
  ASSERT_GE(gaps.size(), 10u);
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  EXPECT_LT(gaps[gaps.size() / 2], kPaintInterval * 3 / 2) << "median time between paints";
}

// A flood of keys, more than the loop can take as they come, holds up neither its timers nor its paints.
// (A timer's message then joins the queue behind the keys already in it, as any message does.)
TEST(Run, TimersAndPaintsKeepTheirTimeDuringAFloodOfKeys) {
  std::vector<Event> keys(2000, Press("k"));
  keys.push_back(Press("q"));
  std::optional<std::chrono::system_clock::time_point> fired;
  ManualClock clock;
  const auto started = clock.WallTime(clock.Now());
  const auto outcome = RunScript({
      .script = keys,
      .reactions = {{"init",
                     [&] {
                       return Command::Tick(20ms, [&](std::chrono::system_clock::time_point at) {
                         fired = at;
                         return Done{"timer"};
                       });
                     }},
                    {"key q", kQuit}},
      .updateTime = 100us,
      .clock = &clock,
  });
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  ASSERT_TRUE(fired.has_value());
  EXPECT_LT(*fired - started, 120ms) << "due after 20 ms, while the keys take 200 ms and more";
  const auto paints = std::count_if(outcome.log.begin(), outcome.log.end(), [](const Happening& happening) {
    return happening.what == "write" && happening.bytes.starts_with("\x1b[H");
  });
  EXPECT_GE(paints, 5) << "paints while the keys keep coming";
}

// Continuing after a stop while the loop sleeps until its next timer, an hour away: the loop repaints at
// once, not with that timer or the next event.
TEST(Run, RepaintAfterContinuingWakesTheSleepingLoop) {
  const auto outcome = RunScript({
      .script = {kStopAndContinue, Press("q")},
      .reactions = {{"init", [] { return Command::Tick(1h, [](auto) { return Done{"never"}; }); }},
                    {"key q", kQuit}},
  });
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  std::vector<std::string> notes;
  for (const std::string& kind : Kinds(outcome.log)) {
    if (kind.ends_with("repainted")) notes.push_back(kind);
  }
  EXPECT_EQ(notes, std::vector<std::string>{"repainted"}) << "within " << kRepaintPatience.count() << " s of continuing";
  ExpectTerminalGivenBack(outcome.log);
}

// A job-control stop comes from the key reader's thread, which must not write to the terminal: it asks the
// loop's thread to give the screen back and waits for its word before it lets the process stop; the loop's
// thread also takes the screen over again on continuing. Every byte of the run is written by the loop's
// thread, the one that called RunWith.
TEST(Run, StopWaitsForTheLoopsThreadToGiveTheScreenBack) {
  const auto outcome = RunThreaded({
      .script = {kStopAndContinue, Press("q")},
      .reactions = {{"init", [] { return Command::Tick(1h, [](auto) { return Done{"never"}; }); }},
                    {"key q", kQuit}},
  });
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  std::vector<std::string> notes;
  for (const std::string& kind : Kinds(outcome.log)) {
    if (kind.ends_with("given back") || kind.ends_with("repainted")) notes.push_back(kind);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"given back", "repainted"}));
  const auto writes = std::count_if(outcome.log.begin(), outcome.log.end(),
                                    [](const Happening& happening) { return happening.what == "write"; });
  EXPECT_GE(writes, 5) << "takeover, paint, stop's hand-back, takeover, repaint, ...";
  for (const Happening& happening : outcome.log) {
    if (happening.what == "write") {
      EXPECT_EQ(happening.by, std::this_thread::get_id()) << "written off the loop's thread";
    }
  }
  ExpectTerminalGivenBack(outcome.log);
}

// With the terminal taken over again, the stop's hand-back and the continue's takeover lie between the
// screens: nothing is painted while stopped, and the first paint after continuing rewrites every line.
TEST(Run, StopGivesTheScreenBackAndContinuingRepaintsItWhole) {
  ManualClock clock;
  Outcome outcome{RunResult<Model>{Model{}, std::nullopt}, {}, 0, 0};
  const Scenario scenario{.screen = [](const Model& model) { return "a\nkeys " + std::to_string(model.seen.size()); },
                          .clock = &clock};
  testsupport::SteppedRun<Model, Msg> run(Model{}, AppOf(scenario, outcome, [] {}), clock);
  run.RunUntil(clock.Now() + 1s);
  const std::size_t stopped = run.Log().size();
  auto back = run.Input().Suspend(clock.Now() + kHandBackPatience);
  EXPECT_NE(back.wait_for(0s), std::future_status::ready) << "told before the loop's thread gave the screen back";
  run.Settle();
  ASSERT_EQ(back.wait_for(0s), std::future_status::ready);
  run.Input().Key(Press("x").key);
  run.RunUntil(clock.Now() + 1s);
  run.Input().Resume();
  run.RunUntil(clock.Now() + 1s);
  std::vector<std::string> bytes;
  for (std::size_t i = stopped; i < run.Log().size(); ++i) bytes.push_back(run.Log()[i].bytes);
  PaintMemory memory;
  memory.EnterAltScreen();
  EXPECT_EQ(bytes, (std::vector<std::string>{HandBackSequence(true), TakeoverSequence(true),
                                             BuildFrame("a\nkeys 1", {}, memory)}));
}

// A stop on a terminal that takes nothing is told the screen is back (given up on) within the hand-back
// patience, so the process stops then.
TEST(Run, StopOnATerminalThatTakesNothingIsToldWithinThePatience) {
  ManualClock clock;
  Outcome outcome{RunResult<Model>{Model{}, std::nullopt}, {}, 0, 0};
  const Scenario scenario{.clock = &clock};
  // Made before the run: the watch below reads them until the run's end, whose hand-back it sees too.
  std::future<void> back;
  std::optional<bool> toldBeforeHandBack;
  testsupport::SteppedRun<Model, Msg> run(Model{}, AppOf(scenario, outcome, [] {}), clock,
                                          testsupport::Reads::Nothing);
  run.RunUntil(clock.Now() + 1s);
  const auto asked = clock.Now();
  back = run.Input().Suspend(asked + kHandBackPatience);
  run.Watch([&](std::string_view bytes) {
    if (bytes.ends_with(HandBackSequence(true))) toldBeforeHandBack = back.wait_for(0s) == std::future_status::ready;
  });
  run.Settle();
  ASSERT_EQ(back.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(toldBeforeHandBack, false) << "the hand-back is offered, then the stop told";
  EXPECT_LE(clock.Now() - asked, kHandBackPatience);
}

// A terminal that stops reading is offered the rest of the screen ever more seldom (ui/runner/painter.h), whatever
// the program hands over meanwhile: a new text every 100 ms does not bring back an offer per text.
TEST(Run, OffersToAStalledTerminalThinOutWhileTextsKeepComing) {
  constexpr int kTicks = 30;  // 3 s of ticks
  ManualClock clock;
  int ticks = 0;
  std::chrono::steady_clock::time_point lastTick;
  const auto tick = [&]() -> std::optional<Command> {
    if (++ticks > kTicks) {
      lastTick = clock.Now();
      return Command::Quit();
    }
    return Command::Tick(100ms, [](auto) { return Done{"tick"}; });
  };
  const auto outcome = RunScript(
      {.reactions = {{"init", tick}, {"done tick", tick}}, .reads = testsupport::Reads::Nothing, .clock = &clock});
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  const auto offers = std::count_if(outcome.log.begin(), outcome.log.end(), [&](const Happening& happening) {
    return happening.what == "offer" && happening.at <= lastTick;
  });
  // The back-off makes about 15 offers in 3 s; one offer per text would make 30 and more.
  EXPECT_GE(offers, 5) << "the terminal is still offered the screen";
  EXPECT_LE(offers, 23) << "offers while " << kTicks << " texts came, 100 ms apart";
}

// The painter learns a new size before the screen laid out for it is handed over, so that screen is
// painted whole at the new size, also by a program without timers, whose next screen may be far off.
TEST(Run, FirstPaintAfterASizeChangeIsWholeAtTheNewSize) {
  const auto lineAsWideAsTheTerminal = [](const Model& model) {
    std::size_t width = 0;
    for (const std::string& seen : model.seen) {
      if (seen.starts_with("size ")) width = std::stoul(seen.substr(5));
    }
    return std::string(width, 'x');
  };
  const auto outcome = RunScript({
      .script = {SizeOf(40, 10), kAwaitPaint, SizeOf(60, 10), kAwaitPaint, kInterrupt},
      .screen = lineAsWideAsTheTerminal,
  });
  EXPECT_EQ(TopRowBeforeHandBack(outcome.log), std::string(60, 'x'));
}

TEST(Run, CommandMessagesArriveInCompletionOrder) {
  const auto outcome = RunScript({
      .script = {Press("s"), Press("f"), Press("t"), kAwaitTasks},
      .reactions =
          {
              {"key s", [] { return Command::Tick(150ms, [](auto) { return Done{"slow"}; }); }},
              {"key f", [] { return Command::Tick(30ms, [](auto) { return Done{"fast"}; }); }},
              {"key t", [] { return Command([](std::stop_token) { return std::optional<Msg>(Done{"task"}); }); }},
              {"done slow", kQuit},
          },
  });
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  ASSERT_EQ(outcome.result.model.seen.size(), 6u);
  EXPECT_EQ(std::vector(outcome.result.model.seen.end() - 2, outcome.result.model.seen.end()),
            (std::vector<std::string>{"done fast", "done slow"}));
}

TEST(Run, TimerDelayCountsFromTheCommandsCreation) {
  constexpr auto kDelay = 200ms;
  ManualClock clock;
  std::chrono::steady_clock::time_point returned;
  std::chrono::steady_clock::time_point fired;
  const auto outcome = RunScript({
      .reactions =
          {
              {"init",
               [&] {
                 auto cmd = Command::Tick(kDelay, [&](auto) {
                   fired = clock.Now();
                   return Done{"tick"};
                 });
                 // Init outlasts the delay, so the timer is due by the time the loop starts it.
                 clock.Advance(kDelay + 50ms);
                 returned = clock.Now();
                 return cmd;
               }},
              {"done tick", kQuit},
          },
      .clock = &clock,
  });
  EXPECT_EQ(outcome.result.model.seen, std::vector<std::string>{"done tick"});
  EXPECT_LT(fired - returned, kDelay) << "the delay started when the command was launched, not made";
}

// A timer's function is given the wall-clock time of its firing, read from the loop's clock.
TEST(Run, TimerFiresWithTheWallClockTimeOfItsFiring) {
  ManualClock clock;
  std::optional<std::chrono::system_clock::time_point> fired;
  const auto outcome = RunScript({
      .reactions = {{"init",
                     [&] {
                       return Command::Tick(250ms, [&](std::chrono::system_clock::time_point at) {
                         fired = at;
                         return Done{"tick"};
                       });
                     }},
                    {"done tick", kQuit}},
      .clock = &clock,
  });
  EXPECT_EQ(outcome.result.model.seen, std::vector<std::string>{"done tick"});
  EXPECT_EQ(fired, ManualClock::kWallStart + 250ms);
}

TEST(Run, WorkStillWaitingAtTheEndIsAbandoned) {
  const auto outcome = RunScript({
      .script = {Press("b"), Press("q")},
      .reactions =
          {
              {"init", [] { return Command::Tick(1h, [](auto) { return Done{"never"}; }); }},
              {"key b",
               [] {
                 return Command([](std::stop_token stop) -> std::optional<Msg> {
                   std::mutex mutex;
                   std::condition_variable_any never;
                   std::unique_lock lock(mutex);
                   never.wait(lock, stop, [] { return false; });
                   return Done{"unblocked"};
                 });
               }},
              {"key q", kQuit},
          },
  });
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  EXPECT_EQ(outcome.result.model.seen, (std::vector<std::string>{"key b", "key q"}));
}

TEST(Run, KeyFloodArrivesWholeAndInOrder) {
  constexpr int kKeys = 5000;
  Scenario scenario{.reactions = {{"key q", kQuit}}};
  std::vector<std::string> expected;
  for (int i = 0; i < kKeys; ++i) {
    const Key key{.base = static_cast<char32_t>(U'\u4e00' + i)};  // a character of its own for each
    scenario.script.push_back(Press(key));
    expected.push_back("key " + KeyName(key));
  }
  scenario.script.push_back(Press("q"));
  expected.push_back("key q");
  const auto outcome = RunThreaded(scenario);
  EXPECT_EQ(outcome.result.model.seen, expected);
}

TEST(Run, EndReleasesAKeyReaderWaitingForRoom) {
  Scenario scenario{.script = {Press("q")}, .reactions = {{"key q", kQuit}}};
  scenario.script.insert(scenario.script.end(), 5000, Press("x"));
  const auto outcome = RunThreaded(scenario);
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  EXPECT_EQ(outcome.result.model.seen.front(), "key q");
  EXPECT_LE(outcome.result.model.seen.size(), 1 + detail::kKeyBacklog);
}

// A stream hands over its messages in order, never more than one ahead of the loop however fast it makes
// them (Update here takes 200 µs a message, the stream none), and is told that the run has ended.
TEST(Run, StreamKeepsItsOrderStaysOneMessageAheadAndLearnsThatTheRunEnded) {
  constexpr int kLast = 150;
  std::atomic<int> views{0};
  std::atomic<int> behind{0};  // the most messages the loop had yet to show when a send came back
  std::atomic<bool> toldTheEnd{false};
  Scenario scenario{
      .reactions = {{"init",
                     [&] {
                       return Command::Streaming([&](const Command::Send& send, std::stop_token) {
                         // Bounded, so that a stream running ahead shows as a failure, not as a run without end.
                         for (int sent = 0; sent < 10 * kLast; ++sent) {
                           if (!send(Done{std::to_string(sent)})) {
                             toldTheEnd = true;
                             return;
                           }
                           // Message `sent` is queued, so the one before it was taken: every earlier one has
                           // been shown, after the first screen.
                           behind = std::max(behind.load(), sent - (views.load() - 1));
                         }
                       });
                     }},
                    {"done " + std::to_string(kLast), kQuit}},
      .updateTime = 200us,
      .screen =
          [&](const Model&) {
            ++views;
            return std::string("screen");
          },
  };
  const auto outcome = RunThreaded(scenario);
  EXPECT_EQ(ErrorText(outcome.result), "(none)");
  // The message after the one that quits may come before the quit.
  const std::vector<std::string>& seen = outcome.result.model.seen;
  ASSERT_GE(seen.size(), std::size_t{kLast} + 1);
  ASSERT_LE(seen.size(), std::size_t{kLast} + 2);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "done " + std::to_string(i));
  EXPECT_LE(behind.load(), 1);
  EXPECT_TRUE(toldTheEnd) << "the stream's work went on after the run had ended";
}

// Each command is exactly one kind: the quit command, a timer (its delay and what it yields for a firing
// time), a task or a stream; one without work is refused rather than taken for anything else.
TEST(Cmd, EachCommandIsExactlyOneKind) {
  EXPECT_TRUE(std::holds_alternative<Command::Quitting>(Command::Quit().Which()));
  EXPECT_TRUE(Command::Quit().IsQuit());

  const auto firing = std::chrono::system_clock::time_point(std::chrono::hours(7));
  const Command tick = Command::Tick(250ms, [](std::chrono::system_clock::time_point at) {
    return Done{std::to_string(std::chrono::duration_cast<std::chrono::hours>(at.time_since_epoch()).count())};
  });
  ASSERT_TRUE(std::holds_alternative<Command::Timer>(tick.Which()));
  EXPECT_FALSE(tick.IsQuit());
  EXPECT_EQ(std::get<Command::Timer>(tick.Which()).delay, 250ms);
  EXPECT_EQ(Describe(std::get<Command::Timer>(tick.Which()).fire(firing)), "done 7");

  const Command task([](std::stop_token) { return std::optional<Msg>(Done{"task"}); });
  ASSERT_TRUE(std::holds_alternative<Command::Task>(task.Which()));
  EXPECT_FALSE(task.IsQuit());
  EXPECT_EQ(Describe(*std::get<Command::Task>(task.Which()).work(std::stop_token())), "done task");

  const Command stream = Command::Streaming([](const Command::Send& send, std::stop_token) { send(Done{"one"}); });
  ASSERT_TRUE(std::holds_alternative<Command::Stream>(stream.Which()));
  EXPECT_FALSE(stream.IsQuit());
  std::vector<std::string> sent;
  std::get<Command::Stream>(stream.Which()).work(
      [&](Msg msg) {
        sent.push_back(Describe(msg));
        return true;
      },
      std::stop_token());
  EXPECT_EQ(sent, std::vector<std::string>{"done one"});

  EXPECT_THROW((void)Command(Command::Work()), std::invalid_argument);
  EXPECT_THROW((void)Command::Streaming(Command::StreamWork()), std::invalid_argument);
}

TEST(Run, FailureToPrepareTheTerminalIsReturnedUnchanged) {
  int inits = 0;
  Application<Model, Msg> app{
      .init =
          [&] {
            ++inits;
            return std::optional<Command>();
          },
      .update = [](Model model, Msg) { return std::pair{std::move(model), std::optional<Command>()}; },
      .view = [](const Model&) { return std::string("never"); },
  };
  const auto open = [](EventSink&, const TerminalSetup&) -> std::unique_ptr<Terminal> {
    throw Error("error opening file: open /dev/tty: No such device or address");
  };
  const auto result = detail::RunWith(Model{{"initial"}}, app, Options{}, open);
  EXPECT_EQ(ErrorText(result), "error opening file: open /dev/tty: No such device or address");
  EXPECT_EQ(result.model.seen, std::vector<std::string>{"initial"});
  EXPECT_EQ(inits, 0);
}

}  // namespace
}  // namespace ui
