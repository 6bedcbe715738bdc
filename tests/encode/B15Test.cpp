/*
 * Checks the 16-bit pixel words against worked values: for single pixels, for whole rasters and on
 * the way back to RGB bytes. The raster tests make the word buffer one too long, to show that
 * conversion stops at the last pixel, or one too short, to show that it throws before writing.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "encode/B15.h"

namespace tavrin {
namespace {

TEST(B15, PackKeepsTheTopFiveBitsOfEachChannelBlueHighRedLow) {
  struct Case {
    std::string_view name;
    std::uint8_t red, green, blue;
    std::uint16_t expected;
  };
  // The top bit is set even for black. In the last row 7 >> 3 is 0, 8 >> 3 is 1 at bit 5 and 16 >>
  // 3 is 2 at bit 10: 0x8000 + 0x20 + 0x800 = 0x8820.
  const Case cases[] = {
      {"black", 0, 0, 0, 0x8000},   {"white", 255, 255, 255, 0xFFFF}, {"red", 255, 0, 0, 0x801F},
      {"green", 0, 255, 0, 0x83E0}, {"blue", 0, 0, 255, 0xFC00},      {"low bits dropped", 7, 8, 16, 0x8820},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PackB15(c.red, c.green, c.blue), c.expected);
  }
}

TEST(B15, BitmapFillsRowMajorWordsFromBlueGreenRedBytes) {
  Raster r(3, 2);
  // Pixel (x, y) gets blue 8x, green 8y, red 248.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      auto px = r.ScanLine(y).subspan(static_cast<std::size_t>(x * 3), 3);
      px[0] = static_cast<std::uint8_t>(8 * x);
      px[1] = static_cast<std::uint8_t>(8 * y);
      px[2] = 248;
    }
  }
  std::vector<std::uint16_t> words(7, 0x1234);
  BitmapToB15(r, words);
  // A step in x adds 0x400 through blue and a step in y adds 0x20 through green, so swapped axes
  // or channels would show.
  const std::vector<std::uint16_t> expected = {0x801F, 0x841F, 0x881F, 0x803F, 0x843F, 0x883F, 0x1234};
  EXPECT_EQ(words, expected);
}

TEST(B15, FrameSizesGiveOneWordPerPixel) {
  for (int height : {1, 192}) {
    SCOPED_TRACE(height);
    const Raster r(256, height);
    std::vector<std::uint16_t> words(256u * static_cast<unsigned>(height) + 1, 0);
    BitmapToB15(r, words);
    EXPECT_EQ(words[words.size() - 2], 0x8000);
    EXPECT_EQ(words.back(), 0);
  }
}

TEST(B15, TooFewWordsIsAnErrorAndNothingIsWritten) {
  const Raster r(256, 2);
  std::vector<std::uint16_t> words(511, 0);
  try {
    BitmapToB15(r, words);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "b15 conversion: the word buffer holds 511 words, the 256 x 2 frame needs 512");
  }
  for (auto w : words) ASSERT_EQ(w, 0);
}

TEST(B15, ToRgbWidensEveryChannelByBitReplicationThenFillsBlack) {
  std::vector<std::uint8_t> rgb(7, 99);  // whatever was there goes
  // Blue 1, green 16, red 31. Green widens to 16 << 3 | 16 >> 2 = 132. The output is red first,
  // while raster bytes are blue first.
  B15ToRgb(std::vector<std::uint16_t>(256, 0x8000 | 1 << 10 | 16 << 5 | 31), 512, rgb);
  ASSERT_EQ(rgb.size(), 512u * 3);
  EXPECT_EQ((std::vector<std::uint8_t>(rgb.begin() + 255 * 3, rgb.begin() + 257 * 3)),
            (std::vector<std::uint8_t>{255, 132, 8, 0, 0, 0}));
  EXPECT_EQ(rgb.back(), 0);
}

}  // namespace
}  // namespace tavrin
