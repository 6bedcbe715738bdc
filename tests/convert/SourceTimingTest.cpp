/*
 * Checks the clock that turns times in a source file, given as fractions of a second, into 1/60 s
 * ticks. StartNextFile takes the length of the file just finished and moves the start of the next
 * one, so it belongs between the last tick of one file and the first of the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/Error.h"
#include "convert/SourceTiming.h"

namespace tavrin {
namespace {

TEST(SourceClock, TicksAreExactFloorsRunningOnAcrossFilesAndNeverWrap) {
  SourceClock clock;
  EXPECT_EQ(clock.TickAt({1, 30}, "a:1"), 2);
  EXPECT_EQ(clock.TickAt({500 * 1001, 30000}, "a:500"), 1001);
  EXPECT_EQ(clock.TickAt({-1, 600}, "a:0"), -1);  // rounded down, not toward zero
  EXPECT_EQ(clock.TickAt({1, -60}, "a:0"), -1);
  clock.StartNextFile({4, 30}, "a");
  EXPECT_EQ(clock.TickAt({0, 1}, "b:0"), 8);
  EXPECT_EQ(clock.TickAt({1001, 30000}, "b:1"), 10);
  clock.StartNextFile({1, 3}, "b");  // 4/30 + 1/3 s = 28 ticks exactly
  EXPECT_EQ(clock.TickAt({0, 1}, "c:0"), 28);

  SourceClock far;
  // 35791394 * 60 = 2147483640 still fits in 32 signed bits; one second more does not.
  EXPECT_EQ(far.TickAt({35791394, 1}, "a:1"), 2147483640);
  EXPECT_THROW(far.TickAt({35791395, 1}, "a:2"), Error);
  EXPECT_THROW(far.TickAt({std::numeric_limits<std::int64_t>::max(), 1}, "a:3"), Error);
  EXPECT_THROW(far.TickAt({std::numeric_limits<std::int64_t>::min(), 1}, "a:4"), Error);

  // Lengths in unrelated fractions whose common denominator outgrows 64 bits.
  SourceClock fine;
  fine.StartNextFile({1, std::numeric_limits<std::int64_t>::max()}, "a");
  EXPECT_THROW(fine.StartNextFile({1, std::numeric_limits<std::int64_t>::max() - 1}, "b"), Error);
}

}  // namespace
}  // namespace tavrin
