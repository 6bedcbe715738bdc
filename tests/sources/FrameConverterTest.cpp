#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "sources/FrameConverter.h"

namespace tavrin {
namespace {

// A picture of noise from a fixed seed, every sample different from its
// neighbours, so any row or column out of place changes the result. Alpha
// pictures get fully transparent and opaque runs besides partial alpha, as
// an animation's canvas has them.
std::vector<std::uint8_t> Noise(int width, int height, int channels) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * channels);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    samples[i] = static_cast<std::uint8_t>(state >> 24);
    if (channels == 4 && i % 4 == 3 && (i / 4) % 7 < 4) samples[i] = (i / 4) % 7 < 2 ? 0 : 255;
  }
  return samples;
}

// What scaling to the screen's width means: the whole picture scaled by area
// averaging to 256 wide, then its middle 192 rows kept.
Raster WholePictureScaled(const std::uint8_t* bgr, int width, int height) {
  const RasterSize size = ScreenWidthSize(width, height);
  Raster whole(size.width, size.height);
  SwsContext* sws =
      sws_getContext(width, height, AV_PIX_FMT_BGR24, size.width, size.height, AV_PIX_FMT_BGR24,
                     SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
  const std::uint8_t* const in[4] = {bgr, nullptr, nullptr, nullptr};
  const int inStrides[4] = {width * 3, 0, 0, 0};
  std::uint8_t* const out[4] = {whole.Pixels().data(), nullptr, nullptr, nullptr};
  const int outStrides[4] = {static_cast<int>(whole.RowBytes()), 0, 0, 0};
  sws_scale(sws, in, inStrides, 0, height, out, outStrides);
  sws_freeContext(sws);
  const int kept = std::min(size.height, 192);
  Raster result(size.width, kept);
  CopyRaster(whole, result, 0, -(size.height - kept) / 2);
  return result;
}

std::vector<std::uint8_t> OverBlackByDivision(const std::vector<std::uint8_t>& bgra) {
  std::vector<std::uint8_t> bgr;
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    for (int c = 0; c < 3; ++c) bgr.push_back(static_cast<std::uint8_t>((bgra[i + c] * bgra[i + 3] + 127) / 255));
  }
  return bgr;
}

// Only the rows kept are scaled, a large canvas is composited a band at a
// time: the bytes are those of compositing and scaling the whole picture.
TEST(FrameConverter, ScalingToTheScreenGivesTheWholePicturesMiddleRows) {
  struct Case {
    int width;
    int height;
    bool alpha;
  };
  const std::vector<Case> cases = {
      {512, 300, false},                        // halved, 150 rows: nothing cut
      {32, 312, false},                         // 256 x 2496: 192 of its rows kept
      {256, 240, false},                        // the screen's width already: rows copied
      {1000, 1500, false},                      // 256 x 384
      {32, 312, true},                          // small enough to composite whole
      {300, 300, true},    {1600, 2200, true},  // more rows than a band: composited band by band
      {4096, 700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.alpha ? " BGRA" : " BGR"));
    const std::vector<std::uint8_t> samples = Noise(c.width, c.height, c.alpha ? 4 : 3);
    const std::vector<std::uint8_t> bgr = c.alpha ? OverBlackByDivision(samples) : samples;
    Raster scaled;
    FrameConverter converter(FrameScaling::ToScreenWidth);
    if (c.alpha) {
      converter.ConvertBgra(samples.data(), c.width * 4, c.width, c.height, scaled);
    } else {
      const std::uint8_t* const planes[4] = {samples.data(), nullptr, nullptr, nullptr};
      const int strides[4] = {c.width * 3, 0, 0, 0};
      Picture picture;
      picture.planes = planes;
      picture.strides = strides;
      picture.width = c.width;
      picture.height = c.height;
      picture.format = AV_PIX_FMT_BGR24;
      converter.Convert(picture, scaled);
    }
    EXPECT_TRUE(scaled == WholePictureScaled(bgr.data(), c.width, c.height));
  }
}

// An animation's next canvas converted from the rows it changed gives the
// bytes of converting it whole, wherever those rows lie: above, inside or
// below the rows kept, at the canvas's edges, none at all, shrunk or enlarged.
TEST(FrameConverter, ACanvasRescaledWhereItChangedEqualsItConvertedWhole) {
  struct Case {
    int width;
    int height;
  };
  const std::vector<Case> canvases = {{2048, 2048}, {600, 900}, {100, 80}, {3000, 400}, {64, 1000}};
  const std::vector<RowRange> changes = {{0, 1}, {0, 16}, {5, 3}, {-1, 0}, {-16, 16}, {-1, 1}, {-3, 0}};
  for (const Case& c : canvases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<std::uint8_t> canvas = Noise(c.width, c.height, 4);
    FrameConverter animation(FrameScaling::ToScreenWidth);
    Raster frame;
    animation.ConvertBgra(canvas.data(), c.width * 4, c.width, c.height, frame);
    // Changes at fixed places: rows from the top, from the bottom (negative)
    // and at the middle, where the kept rows are.
    std::vector<RowRange> places;
    for (const RowRange& change : changes) {
      places.push_back({change.first < 0 ? c.height + change.first : change.first, change.count});
      places.push_back({c.height / 2 + change.first, change.count});
    }
    std::uint32_t state = 99;
    for (const RowRange& rows : places) {
      SCOPED_TRACE("rows " + std::to_string(rows.first) + " + " + std::to_string(rows.count));
      for (int y = rows.first; y < rows.first + rows.count; ++y) {
        for (int x = 0; x < c.width * 4; ++x) {
          state = state * 1664525u + 1013904223u;
          canvas[static_cast<std::size_t>(y) * c.width * 4 + x] = static_cast<std::uint8_t>(state >> 24);
        }
      }
      animation.ConvertBgra(canvas.data(), c.width * 4, c.width, c.height, frame, rows);
      Raster whole;
      FrameConverter(FrameScaling::ToScreenWidth).ConvertBgra(canvas.data(), c.width * 4, c.width, c.height, whole);
      ASSERT_TRUE(frame == whole);
    }
  }
}

}  // namespace
}  // namespace tavrin
