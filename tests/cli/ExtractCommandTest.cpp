/*
 * Runs the extract command on the converted demo and compares its output with what the encoder's
 * own functions produce. Each source frame is dithered and packed into 15-bit words, and the PNG
 * extracted for it must hold those words widened to 8 bits a channel. The decoded PNGs are kept in
 * frame order, because the second half compares the preview's pictures with them. Last come the
 * preview's timestamps, computed from 60 Hz ticks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ConvertedDemo.h"
#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"
#include "encode/B15.h"
#include "encode/Dither.h"
#include "sources/FrameFile.h"

namespace tavrin {
namespace {

using test::Demo;
using test::Result;
using test::RunTool;

// 8-bit RGB of a PNG file, with its size.
std::vector<std::uint8_t> DecodePng(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height) {
  const std::string file = test::ReadFileText(path);
  spng_ctx* ctx = spng_ctx_new(0);
  // The context reads from this buffer without copying it, so file has to outlive the decoding.
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr ihdr{};
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
  // vector cannot do.
  EXPECT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
  std::size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
  std::vector<std::uint8_t> rgb(size);
  EXPECT_EQ(spng_decode_image(ctx, rgb.data(), size, SPNG_FMT_RGB8, 0), 0);
  spng_ctx_free(ctx);
  width = ihdr.width;
  height = ihdr.height;
  return rgb;
}

// A 5-bit channel widened by bit replication.
std::uint8_t Widened(unsigned level) { return static_cast<std::uint8_t>(level << 3 | level >> 2); }

TEST_F(Demo, ExtractWritesTheEncodedPixelsWidenedAndAPreviewAtTheFilesTiming) {
  const auto out = folder / "frames";
  const Result r = RunTool({"extract", "--last-ticks", "2", ani, out.string()});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "Wrote 40 frames and preview.webp to " + out.string() + "\n");

  std::vector<std::vector<std::uint8_t>> pngs;
  for (int i = 0; i < 40; ++i) {
    char bmp[32], png[32];
    std::snprintf(bmp, sizeof bmp, "frame%03d.bmp", i);
    std::snprintf(png, sizeof png, "frame%04d.png", i);
    SCOPED_TRACE(png);
    // What the converter encodes: the frame dithered, then packed into b15 words.
    Raster frame = LoadStillFrame(folder / bmp);
    DitherBitmap(frame);
    std::vector<std::uint16_t> words(256 * 192);
    BitmapToB15(frame, words);

    std::uint32_t width = 0, height = 0;
    pngs.push_back(DecodePng(out / png, width, height));
    // Fatal, since the loop below indexes rgb by the 256 x 192 words.
    ASSERT_EQ(width, 256u);
    ASSERT_EQ(height, 192u);
    const std::vector<std::uint8_t>& rgb = pngs.back();
    std::size_t differing = 0;
    for (std::size_t p = 0; p < words.size(); ++p) {
      const unsigned w = words[p];
      // Red is in the low five bits, then green, then blue: 0x7C00 is blue 31, widened to 248 | 7
      // = 255. A pixel counts once however many channels differ.
      differing += rgb[3 * p] != Widened(w & 31) || rgb[3 * p + 1] != Widened(w >> 5 & 31) ||
                   rgb[3 * p + 2] != Widened(w >> 10 & 31);
    }
    EXPECT_EQ(differing, 0u);
  }

  // Every frame in the preview, lossless, ending where the next one is due:
  // round(VSync x 1000 / 60) ms, the last held two ticks.
  const std::string webp = test::ReadFileText(out / "preview.webp");
  const WebPData data{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr);
  std::vector<int> ends;
  for (std::size_t k = 0; WebPAnimDecoderHasMoreFrames(decoder); ++k) {
    // The decoder owns the buffer this will point to and reuses it for the next frame, so it is
    // compared at once and not freed here.
    std::uint8_t* rgba = nullptr;
    int end = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &end));
    ends.push_back(end);
    // Keeps pngs[k] in range if the preview has too many frames; too few are caught by the count
    // after the loop.
    ASSERT_LT(k, pngs.size());
    std::size_t differing = 0;
    for (std::size_t p = 0; p < 256 * 192; ++p) {
      differing += rgba[4 * p] != pngs[k][3 * p] || rgba[4 * p + 1] != pngs[k][3 * p + 1] ||
                   rgba[4 * p + 2] != pngs[k][3 * p + 2];
    }
    EXPECT_EQ(differing, 0u) << "preview frame " << k;
  }
  WebPAnimDecoderDelete(decoder);
  ASSERT_EQ(ends.size(), 40u);
  for (std::size_t k = 0; k < 40; ++k) {
    const int endTick = k < 39 ? 2 * static_cast<int>(k + 1) : 80;
    // Adding 30, half the divisor, rounds to nearest: tick 2 gives 2030 / 60 = 33, tick 4 gives 67
    // and tick 80 gives 1333.
    EXPECT_EQ(ends[k], (endTick * 1000 + 30) / 60) << "frame " << k;
  }
}

}  // namespace
}  // namespace tavrin
