/*
 * Checks the pixel raster through its rows: what new and empty rasters hold, the error for a row
 * outside, and how blackening or copying a rectangle is clipped at the edges. Numbered rasters
 * serve as sources; byte 0 of a pixel is its x, byte 1 its y and byte 2 is 200, so an expected
 * byte names the pixel it came from. The last test compares an integer blend with a real division.
 */
#include <gtest/gtest.h>

#include "NumberedRaster.h"
#include "raster/Raster.h"
#include "raster/Screen.h"

namespace tavrin {
namespace {

TEST(Raster, NewRasterIsBlackAndEmptyRasterHasNoRows) {
  Raster r(5, 3);
  for (auto b : r.Pixels()) EXPECT_EQ(b, 0);
  EXPECT_EQ(r.ScanLine(2).size(), 15u);
  Raster empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_THROW(empty.ScanLine(0), ScanLineError);
}

TEST(Raster, RowAccessOutsideTheRowsFailsWithThePlatformText) {
  Raster r(4, 2);
  // Rows 0 and 1 exist, so -1 and 2 are the first row numbers outside on either side.
  for (int row : {-1, 2, 1000}) {
    SCOPED_TRACE(row);
    try {
      r.ScanLine(row);
      FAIL() << "no error";
    } catch (const ScanLineError& e) {
      EXPECT_STREQ(e.what(), "Scan line index out of range");
    }
  }
}

TEST(Raster, FillBlackIsClippedToTheRaster) {
  Raster r = Numbered(4, 4);
  r.FillBlack(2, 2, 100, 100);
  // Byte 2 is 200 in each numbered pixel, so a 0 there can only come from the fill.
  EXPECT_EQ(r.ScanLine(3)[3 * 3 + 2], 0);
  EXPECT_EQ(r.ScanLine(1)[3 * 3 + 2], 200);
  EXPECT_EQ(r.ScanLine(3)[1 * 3 + 2], 200);
  r.FillBlack(-5, -5, 6, 6);  // covers only (0, 0)
  EXPECT_EQ(r.ScanLine(0)[2], 0);
  EXPECT_EQ(r.ScanLine(0)[3 + 2], 200);
}

TEST(Raster, CopyRectMovesPixelsUnchangedAndClipsToTheDestination) {
  const Raster src = Numbered(4, 3);
  Raster dst(6, 4);
  CopyRect(src, 4, 3, dst, 3, 2);            // only a 3 x 2 block fits
  EXPECT_EQ(dst.ScanLine(2)[3 * 3 + 0], 0);  // source (0, 0)
  EXPECT_EQ(dst.ScanLine(3)[5 * 3 + 0], 2);  // source (2, 1)
  EXPECT_EQ(dst.ScanLine(3)[5 * 3 + 1], 1);
  EXPECT_EQ(dst.ScanLine(1)[5 * 3 + 2], 0);  // above the block: untouched

  Raster whole(4, 3);
  CopyRaster(src, whole, 0, 0);
  EXPECT_EQ(whole, src);

  Raster shifted(4, 3);
  CopyRaster(src, shifted, -1, -1);  // source (1, 1) lands at (0, 0)
  EXPECT_EQ(shifted.ScanLine(0)[0], 1);
  EXPECT_EQ(shifted.ScanLine(0)[1], 1);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// The 8-bit blend takes no division; it must equal the rounded quotient for
// every colour and alpha.
TEST(Screen, EightBitOverBlackIsTheRoundedQuotient) {
  // Adding half the divisor makes the integer division round to nearest. Colour 200 at alpha 128
  // gives (6528000 + 32512) / 65025 = 100, and the largest product, 255 * 255 * 255, still fits an
  // int.
  for (int colour = 0; colour < 256; ++colour) {
    for (int alpha = 0; alpha < 256; ++alpha) {
      ASSERT_EQ(OverBlack<std::uint8_t>(static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(alpha)),
                (colour * alpha * 255 + 65025 / 2) / 65025)
          << colour << " " << alpha;
    }
  }
}

}  // namespace
}  // namespace tavrin
