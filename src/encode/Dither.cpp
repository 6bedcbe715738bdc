/*
 * Dithers a raster in place, each row against one of four offset patterns built beforehand.
 */
#include "encode/Dither.h"

#include <array>
#include <cstddef>

#include "encode/RowKernels.h"

namespace tavrin {

namespace {

using RowPattern = std::array<std::uint8_t, row::kDitherBlockBytes>;

// The offsets of row y for 16 pixels, one per channel byte.
RowPattern PatternOfRow(int y) {
  RowPattern pattern{};
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A pixel's channel bytes share one offset: in row 1, pixel 0's get 4 and pixel 1's get 2.
    pattern[i] = static_cast<std::uint8_t>(DitherMatrix[(i / kBytesPerPixel) % 4][y & 3]);
  }
  return pattern;
}

}  // namespace

std::uint8_t DitherChannel(int value, int x, int y) {
  return row::DitherByte(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(DitherMatrix[x & 3][y & 3]));
}

void DitherBitmap(Raster& raster) {
  // Offsets depend on y only through y & 3, so four patterns serve any height; row 6 uses
  // patterns[2].
  const std::array<RowPattern, 4> patterns = {PatternOfRow(0), PatternOfRow(1), PatternOfRow(2), PatternOfRow(3)};
  for (int y = 0; y < raster.Height(); ++y) {
    const auto bytes = raster.ScanLine(y);
    row::DitherRow(bytes.data(), bytes.size(), patterns[static_cast<std::size_t>(y & 3)].data());
  }
}

}  // namespace tavrin
