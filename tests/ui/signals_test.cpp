// The run's signal route on POSIX systems: routed signals arrive as their numbers on the pipe, and every
// disposition the route changed comes back when it ends, or Ctrl+C and kill would stop working after a run.
// The crash guard takes only the deadly signals nobody else handles. Each of the two exists once at a time.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ui/platform/posix/crash.h"
#include "ui/platform/posix/descriptor.h"
#include "ui/platform/posix/signals.h"

namespace ui::posix {
namespace {

extern "C" void EmbeddersHandler(int) {}
extern "C" void SanitizersHandler(int, siginfo_t*, void*) {}

TEST(SignalRoute, RoutedSignalsArriveAsTheirNumbers) {
  Pipe pipe = Pipe::Open();
  {
    SignalRoute route(pipe.write.Get());
    ::raise(SIGWINCH);
    ::raise(SIGTERM);
    ::raise(SIGPIPE);  // ignored: nothing arrives, and the test goes on
  }
  std::array<unsigned char, 8> received{};
  const ssize_t count = ::read(pipe.read.Get(), received.data(), received.size());
  ASSERT_EQ(count, 2);
  EXPECT_EQ(received[0], SIGWINCH);
  EXPECT_EQ(received[1], SIGTERM);
}

TEST(SignalRoute, PutsEveryDispositionBackWhenItEnds) {
  constexpr auto& kSignals = SignalRoute::kSignals;
  // Dispositions of the program's own, as an embedding program might have set them: alternately ignored
  // and handled (SIGPIPE, which the route ignores, handled).
  std::vector<struct sigaction> original(kSignals.size());
  std::vector<struct sigaction> before(kSignals.size());
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction own {};
    own.sa_handler = i % 2 == 0 ? SIG_IGN : EmbeddersHandler;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(::sigaction(kSignals[i], &own, &original[i]), 0);
    ::sigaction(kSignals[i], nullptr, &before[i]);
  }
  Pipe pipe = Pipe::Open();
  {
    SignalRoute route(pipe.write.Get());
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      SCOPED_TRACE(::strsignal(kSignals[i]));
      struct sigaction during {};
      ::sigaction(kSignals[i], nullptr, &during);
      EXPECT_NE(during.sa_handler, before[i].sa_handler) << "taken over while the run lasts";
    }
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    SCOPED_TRACE(::strsignal(kSignals[i]));
    struct sigaction after {};
    ::sigaction(kSignals[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler);
    EXPECT_EQ(after.sa_flags, before[i].sa_flags);
    ::sigaction(kSignals[i], &original[i], nullptr);
  }
}

// A handler already installed for a deadly signal (a sanitizer's, an embedding program's) or an ignored one
// is the same while the guard lives and after it; only a signal at its default action gets the guard's.
TEST(CrashGuard, LeavesHandlersAlreadyInstalledAlone) {
  struct Case {
    std::string_view name;
    int signo;
    struct sigaction own;
  };
  struct sigaction sanitizers {};
  sanitizers.sa_sigaction = SanitizersHandler;
  sanitizers.sa_flags = SA_SIGINFO | SA_ONSTACK;
  struct sigaction embedders {};
  embedders.sa_handler = EmbeddersHandler;
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  const Case cases[] = {
      {"a sanitizer's handler", SIGSEGV, sanitizers},
      {"an embedding program's handler", SIGUSR1, embedders},
      {"ignored", SIGALRM, ignored},
      {"at its default action", SIGBUS, byDefault},
  };
  std::vector<struct sigaction> original(std::size(cases));
  std::vector<struct sigaction> before(std::size(cases));  // as the system reports them back
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    struct sigaction own = cases[i].own;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(::sigaction(cases[i].signo, &own, &original[i]), 0);
    ::sigaction(cases[i].signo, nullptr, &before[i]);
  }
  const auto expectHandlers = [&](bool guarded) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].name);
      struct sigaction now {};
      ::sigaction(cases[i].signo, nullptr, &now);
      if (guarded && before[i].sa_handler == SIG_DFL) {
        EXPECT_NE(now.sa_handler, SIG_DFL) << "taken by the guard";
        continue;
      }
      EXPECT_EQ(now.sa_handler, before[i].sa_handler);
      EXPECT_EQ(now.sa_flags, before[i].sa_flags);
    }
  };
  {
    const CrashGuard guard(-1, -1, termios{}, -1);
    SCOPED_TRACE("while the guard lives");
    expectHandlers(true);
  }
  {
    SCOPED_TRACE("after the guard");
    expectHandlers(false);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) ::sigaction(cases[i].signo, &original[i], nullptr);
}

// A second route or guard would take over the signals the first still holds, and give back the first's
// own handlers when it ends: made while the first lives, it throws, naming itself, and changes nothing.
TEST(ProcessWide, ASecondWhileTheFirstLivesFailsAndTheFirstKeepsItsPlace) {
  struct Case {
    std::string_view name;
    std::function<std::shared_ptr<void>()> make;
    int signo;  ///< a signal the piece handles while it lives
  };
  Pipe pipe = Pipe::Open();
  const Case cases[] = {
      {"SignalRoute", [&] { return std::make_shared<SignalRoute>(pipe.write.Get()); }, SIGWINCH},
      {"CrashGuard", [] { return std::make_shared<CrashGuard>(-1, -1, termios{}, -1); }, SIGUSR2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct sigaction before {};
    ::sigaction(c.signo, nullptr, &before);
    {
      const auto first = c.make();
      struct sigaction held {};
      ::sigaction(c.signo, nullptr, &held);
      for (const char* attempt : {"a second", "a third, after the second failed"}) {
        SCOPED_TRACE(attempt);
        try {
          c.make();
          ADD_FAILURE() << "made while the first lives";
        } catch (const std::logic_error& e) {
          EXPECT_NE(std::string_view(e.what()).find(c.name), std::string_view::npos) << e.what();
        }
        struct sigaction now {};
        ::sigaction(c.signo, nullptr, &now);
        EXPECT_EQ(now.sa_handler, held.sa_handler) << "the first's handler stays";
      }
    }
    struct sigaction after {};
    ::sigaction(c.signo, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "given back when the first ends";
    EXPECT_NO_THROW(c.make()) << "free again once the first is gone";
  }
}

}  // namespace
}  // namespace ui::posix
