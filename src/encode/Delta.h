#pragma once
// Delta streams: every frame after the first is stored as 16-bit words that
// walk its pixels row by row from the top, left to right, continuing across
// row ends, against a reference raster (the dithered frame 0):
//
//   bit 15 clear (1 .. 32767)  a run: that many pixels equal the reference's
//   bit 15 set                 a b15 pixel word: the next pixel's new colour
//
// A run longer than 32767 is written as 32767 followed by the rest. A run word
// is never 0, and the unchanged pixels at the end of the frame are written as
// a run too, so the words always account for every pixel. The stream never
// has more words than the frame has pixels.
#include <cstdint>
#include <span>

#include "raster/Raster.h"

namespace tavrin {

inline constexpr std::uint16_t kRunWordMax = 32767;

// Writes the delta stream of raster against reference into words and its
// length into count. Pixels compare equal when their three bytes are equal.
// words must hold width x height of raster; reference must be at least as wide
// (tavrin::Error otherwise). A raster taller than the reference fails with
// ScanLineError when the first missing reference row is fetched; a shorter one
// is encoded over its own rows only.
void BitmapToB15Diff(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference,
                     std::int32_t& count);

}  // namespace tavrin
