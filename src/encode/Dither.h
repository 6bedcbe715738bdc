#pragma once
// Ordered dither: before a frame is reduced to 5 bits per channel, every
// channel byte is pushed up by a position-dependent offset of 0 .. 7 and its
// three low bits are cleared. Flat colours between two 5-bit levels then come
// out as a fine regular pattern of both levels instead of a band, and the
// raster afterwards holds exactly the colours the animation will store.
#include <cstdint>

#include "raster/Raster.h"

namespace tavrin {

// Offsets indexed [x mod 4][y mod 4]; every value 0 .. 7 appears twice.
inline constexpr std::int32_t DitherMatrix[4][4] = {
    {0, 4, 1, 5},
    {6, 2, 7, 3},
    {1, 5, 0, 4},
    {7, 3, 6, 2},
};

// One channel byte (0 .. 255) of the pixel at column x, row y (both from 0):
// the byte plus its offset, limited to 255, with the three low bits cleared.
std::uint8_t DitherChannel(int value, int x, int y);

// Dithers every byte of the raster in place. Nothing carries between pixels,
// so dithering an already dithered raster leaves it unchanged.
void DitherBitmap(Raster& raster);

}  // namespace tavrin
