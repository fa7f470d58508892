// The run's signal route on POSIX systems: routed signals arrive as their numbers on the pipe, and every
// disposition the route changed comes back when it ends, or Ctrl+C and kill would stop working after a run.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <vector>

#include "ui/posix/signals.h"
#include "ui/posix/descriptor.h"

namespace ui::posix {
namespace {

extern "C" void EmbeddersHandler(int) {}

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

}  // namespace
}  // namespace ui::posix
