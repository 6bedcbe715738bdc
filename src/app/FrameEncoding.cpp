#include "app/FrameEncoding.h"

#include <cstdint>

#include "encode/B15.h"
#include "encode/Delta.h"
#include "encode/ZlibCompress.h"

namespace tavrin {
namespace {

// Frame 0's b15 words, deflated and padded to a multiple of 4 bytes.
void CompressKeyFrame(TSplashScreen& s) {
  TZLIB z;
  z.InSize = s.WordCount * 2;
  // The words go into the stream little-endian whatever the processor's order.
  z.InData.reserve(static_cast<std::size_t>(z.InSize));
  for (const std::uint16_t word : s.Words) {
    z.InData.push_back(static_cast<std::uint8_t>(word & 0xFF));
    z.InData.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  CompressZLIB(z);
  s.CompData.assign(z.OutData.begin(), z.OutData.begin() + z.OutSize);
  s.CompSize = z.OutSize;
}

}  // namespace

void EncodeFrame(const Raster& dithered, bool keyFrame, Raster& reference, TSplashScreen& screen) {
  screen.PixelCount = dithered.Width() * dithered.Height();
  screen.WordCount = screen.PixelCount;
  screen.Words.assign(static_cast<std::size_t>(screen.WordCount), 0);
  if (keyFrame) {
    reference = dithered;
    BitmapToB15(dithered, screen.Words);
    CompressKeyFrame(screen);
  } else {
    BitmapToB15Diff(dithered, screen.Words, reference, screen.WordCount);
  }
}

}  // namespace tavrin
