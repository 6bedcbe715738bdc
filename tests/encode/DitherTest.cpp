/*
 * Checks ordered dithering at three levels: the offset table, the sum for one channel value, and
 * whole bitmaps. The bitmap tests take their expected bytes from DitherChannel or DitherMatrix, so
 * when several tests fail, the table and channel tests are the ones to read first. Random rasters
 * are built from fixed seeds, which makes a failing byte repeatable.
 */
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "encode/Dither.h"

namespace tavrin {
namespace {

Raster RandomRaster(int width, int height, unsigned seed) {
  Raster r(width, height);
  std::mt19937 rng(seed);
  for (auto& b : r.Pixels()) b = static_cast<std::uint8_t>(rng());
  return r;
}

TEST(Dither, MatrixHoldsTheOffsetsInXMajorOrder) {
  const int storage[16] = {0, 4, 1, 5, 6, 2, 7, 3, 1, 5, 0, 4, 7, 3, 6, 2};
  // The first index is x and the second is y: storage[4] is 6, the offset for x = 1, y = 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(DitherMatrix[i / 4][i % 4], storage[i]) << i;
}

TEST(Dither, ChannelAddsTheOffsetLimitsAndClearsTheLowBits) {
  struct Case {
    std::string_view name;
    int value, x, y;
    std::uint8_t expected;
  };
  // The limit comes before the clearing: 250 + 7 = 257 is held at 255 and clears to 248, where a
  // wrapped byte would give 0.
  const Case cases[] = {
      {"zero at the origin stays", 0, 0, 0, 0},   {"zero plus 6 clears to 0", 0, 1, 0, 0},
      {"7 plus 7 becomes 8", 7, 1, 2, 8},         {"250 plus 7 is limited to 255", 250, 3, 0, 248},
      {"255 plus 0 becomes 248", 255, 0, 0, 248}, {"255 plus 7 becomes 248", 255, 3, 0, 248},
      {"column and row wrap at 4", 7, 5, 6, 8},   {"100 plus 4 reaches the next level", 100, 0, 1, 104},
      {"100 plus 3 stays", 100, 1, 3, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DitherChannel(c.value, c.x, c.y), c.expected);
  }
}

TEST(Dither, BitmapDithersEveryByteByItsPixelPosition) {
  // Widths around the 16-pixel blocks the row loop works in, and the frame width.
  for (int width : {1, 5, 16, 21, 256}) {
    SCOPED_TRACE(width);
    const Raster source = RandomRaster(width, 7, static_cast<unsigned>(width));
    Raster dithered = source;
    DitherBitmap(dithered);
    for (int y = 0; y < source.Height(); ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          const auto i = static_cast<std::size_t>(x * 3 + c);
          ASSERT_EQ(dithered.ScanLine(y)[i], DitherChannel(source.ScanLine(y)[i], x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST(Dither, UniformGrey100BecomesHalf96HalfOf104InEveryBlock) {
  Raster grey(8, 8);
  for (auto& b : grey.Pixels()) b = 100;
  DitherBitmap(grey);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t expected = DitherMatrix[x % 4][y % 4] >= 4 ? 104 : 96;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(grey.ScanLine(y)[static_cast<std::size_t>(x * 3 + c)], expected);
    }
  }
  int high = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) high += grey.ScanLine(y)[static_cast<std::size_t>(x * 3)] == 104;
  EXPECT_EQ(high, 8);
}

// A dithered byte is a multiple of 8 and an offset is at most 7, so a second pass cannot reach the
// next level: 104 + 7 = 111 clears back to 104.
TEST(Dither, DitheringTwiceChangesNothing) {
  Raster once = RandomRaster(256, 12, 7);
  DitherBitmap(once);
  Raster twice = once;
  DitherBitmap(twice);
  EXPECT_EQ(twice, once);
}

}  // namespace
}  // namespace tavrin
