/*
 * Pins down how a frame number becomes a tick of a 60 Hz clock, and a tick becomes milliseconds.
 * FrameVSync must give 60 / fps, rounded to 80-bit extended precision, times the frame, cut toward
 * zero. Fixed tables hold the expected values on every platform, and x86 builds also compare with
 * long double itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <utility>

#include "common/Error.h"
#include "output/AniTiming.h"

namespace tavrin {
namespace {

// At 24 fps a frame lasts 2.5 ticks, so frame 3 falls on 7.5 and gives 7. Negative rates mirror
// this, because the cut is toward zero.
TEST(FrameVSync, FirstFramesAtCommonRates) {
  struct Case {
    int fps;
    std::array<int, 6> vsyncs;  // of frames 0 .. 5
  };
  const Case cases[] = {
      {30, {0, 2, 4, 6, 8, 10}},
      {24, {0, 2, 5, 7, 10, 12}},
      {120, {0, 0, 1, 1, 2, 2}},
      {-30, {0, -2, -4, -6, -8, -10}},
  };
  for (const Case& c : cases) {
    for (int frame = 0; frame < 6; ++frame) {
      EXPECT_EQ(FrameVSync(c.fps, frame), c.vsyncs[static_cast<std::size_t>(frame)])
          << "fps " << c.fps << " frame " << frame;
    }
  }
}

TEST(FrameVSync, MatchesExtendedPrecisionWhereDoubleAndExactArithmeticDiffer) {
  struct Case {
    int fps, frame, vsync;
  };
  const Case cases[] = {
      {21, 21, 59},  // exact arithmetic: 60
      {21, 42, 119},
      {11, 11, 60},  // binary64: 59
      {7, 7, 60},
      {60, 1073741823, 1073741823},
      {1, 35791394, 2147483640},  // the last frame that fits at 1 fps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameVSync(c.fps, c.frame), c.vsync) << "fps " << c.fps << " frame " << c.frame;
  }
}

TEST(FrameVSync, TicksBeyond32BitsAreAnErrorNotAWrappedValue) {
  EXPECT_THROW(FrameVSync(1, 35791395), Error);
  EXPECT_THROW(FrameVSync(-1, 35791395), Error);
  EXPECT_EQ(FrameVSync(-1, 35791394), -2147483640);
  // The most negative rate has no positive counterpart in 32 bits; the tiny negative result is cut
  // to 0.
  EXPECT_EQ(FrameVSync(std::numeric_limits<std::int32_t>::min(), 1000), 0);
}

#if defined(__x86_64__) || defined(__i386__)
// Here long double is the 80-bit extended format itself: the reference.
TEST(FrameVSync, AgreesWithTheX87ExtendedFormat) {
  const int rates[] = {1, 3, 7, 11, 13, 21, 23, 24, 25, 29, 30, 31, 47, 59, 60, 61, 97, 120, 1000, 65537, 2147483647};
  for (int rate : rates) {
    for (int sign : {1, -1}) {
      const int fps = rate * sign;
      for (int frame = 0; frame < 3000; frame += (frame < 500 ? 1 : 7)) {
        // Storing each step in a volatile rounds the quotient before it is multiplied.
        const volatile long double quotient = 60.0L / fps;
        const volatile long double product = quotient * frame;
        const auto expected = static_cast<std::int64_t>(product);
        ASSERT_EQ(FrameVSync(fps, frame), expected) << "fps " << fps << " frame " << frame;
      }
    }
  }
}
#endif

// A tick lasts 1000 / 60 ms. Each value is rounded from the total, not summed from rounded ticks:
// 2 ticks are 33 ms, not 34.
TEST(AniTiming, TicksBecomeMillisecondsRoundedToTheNearest) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},  {1, 17},    {2, 33},    {3, 50},
                                                         {5, 83}, {78, 1300}, {79, 1317}, {3600, 60000}};
  for (const auto& [tick, ms] : cases) EXPECT_EQ(TickToMilliseconds(tick), ms) << "tick " << tick;
}

}  // namespace
}  // namespace tavrin
