#include <gtest/gtest.h>

#include <barrier>
#include <csignal>
#include <thread>

#include "output/TemporaryRegistry.h"

namespace tavrin {
namespace {

// Whatever the order, a signal is acted on exactly once: by the handler at
// once when no holder is left, else by the last holder as it goes.
TEST(SignalHold, ASignalIsActedOnOnceWhateverTheOrder) {
  {
    SignalHold hold;
    EXPECT_FALSE(hold.Defer(SIGTERM));
  }
  {
    SignalHold hold;
    hold.Hold();
    EXPECT_TRUE(hold.Defer(SIGTERM));
    EXPECT_EQ(hold.Release(), SIGTERM);
    EXPECT_FALSE(hold.Held());
  }
  {
    SignalHold hold;
    hold.Hold();
    hold.Hold();
    EXPECT_TRUE(hold.Defer(SIGINT));
    EXPECT_EQ(hold.Release(), 0);
    EXPECT_TRUE(hold.Held());
    EXPECT_EQ(hold.Release(), SIGINT);
    hold.Hold();  // a signal acted on is not seen again
    EXPECT_EQ(hold.Release(), 0);
  }
  {
    SignalHold hold;
    hold.Hold();
    EXPECT_EQ(hold.Release(), 0);
    EXPECT_FALSE(hold.Defer(SIGHUP));
  }
}

// A signal handled on one thread while the last holder releases on another:
// neither may miss the other, whichever comes first.
TEST(SignalHold, ASignalRacingTheLastReleaseIsNeverLost) {
  constexpr int kRounds = 10000;
  SignalHold hold;
  std::barrier<> start(2);
  int deferred = 0;
  int actedByHandler = 0;
  std::thread handler([&] {
    for (int round = 0; round < kRounds; ++round) {
      start.arrive_and_wait();
      (hold.Defer(SIGTERM) ? deferred : actedByHandler) += 1;
      start.arrive_and_wait();
    }
  });
  int actedByHolder = 0;
  for (int round = 0; round < kRounds; ++round) {
    hold.Hold();
    start.arrive_and_wait();
    if (hold.Release() == SIGTERM) ++actedByHolder;
    start.arrive_and_wait();
  }
  handler.join();
  EXPECT_EQ(deferred, actedByHolder);
  EXPECT_EQ(actedByHandler + actedByHolder, kRounds);
}

}  // namespace
}  // namespace tavrin
