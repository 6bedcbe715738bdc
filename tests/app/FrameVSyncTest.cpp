/*
 * Pins down how FrameVSync turns a frame number into a tick: 60 / fps is rounded to extended
 * precision first, then multiplied by the frame number and cut off towards zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/ConversionRun.h"
#include "common/Error.h"

namespace tavrin {
namespace {

TEST(FrameVSync, MatchesExtendedPrecisionWhereDoubleAndExactArithmeticDiffer) {
  struct Case {
    int fps, frame, vsync;
  };
  // At 24 fps frame 3 gives 7.5, cut to 7. At 21 fps the rounded quotient falls just short, so
  // frame 21 gives 59 and not 60.
  const Case cases[] = {
      {30, 0, 0},   {30, 1, 2},   {30, 5, 10},  {24, 1, 2},   {24, 2, 5},   {24, 3, 7},  {24, 5, 12},
      {120, 1, 0},  {120, 2, 1},  {120, 5, 2},  {21, 21, 59}, {21, 42, 119}, {11, 11, 60}, {7, 7, 60},
      {-30, 1, -2}, {-30, 5, -10}, {60, 2147483647 / 2, 2147483647 / 2}, {1, 35791394, 2147483640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps << " frame " << c.frame);
    EXPECT_EQ(FrameVSync(c.fps, c.frame), c.vsync);
  }
}

TEST(FrameVSync, TicksBeyond32BitsAreAnErrorNotAWrappedValue) {
  // 35791394 * 60 = 2147483640 still fits into 32 bits; one frame more gives 2147483700 and does
  // not.
  EXPECT_THROW(FrameVSync(1, 35791395), Error);
  EXPECT_THROW(FrameVSync(-1, 35791395), Error);
  EXPECT_EQ(FrameVSync(-1, 35791394), -2147483640);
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
        // Division and multiplication are separate volatile steps, so each result is rounded and
        // stored before it is used.
        const volatile long double quotient = 60.0L / fps;
        const volatile long double product = quotient * frame;
        const auto expected = static_cast<std::int64_t>(product);
        ASSERT_EQ(FrameVSync(fps, frame), expected) << "fps " << fps << " frame " << frame;
      }
    }
  }
}
#endif

}  // namespace
}  // namespace tavrin
