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
//
// A tolerance N (1 .. 31) stores a pixel as unchanged, so that the device
// shows the reference's pixel, when each of its three 5-bit channels is
// within N steps of the reference pixel's. Measured on lossy clips, GIFs with
// their own dither, pixel art and full motion, this rule saves more bytes per
// dB lost than comparing the colours before the dither or a luma-weighted
// distance (bench/tolerance.py); it also bounds every channel's error.
#include <array>
#include <cstdint>
#include <span>

#include "raster/Raster.h"

namespace tavrin {

inline constexpr std::uint16_t kRunWordMax = 32767;

// The tolerances: 0 (exact, every differing pixel stored) to kToleranceMax.
inline constexpr int kToleranceMax = 31;

// What a tolerance cost in one frame, against the exact stream.
struct DeltaCost {
  std::int32_t exactWords = 0;     // the length of the exact stream
  std::uint64_t squaredSteps = 0;  // over the pixels kept though they differ: each channel's steps, squared
};

// Writes the delta stream of raster against reference into words and its
// length into count. Pixels compare equal when their three bytes are equal.
// words must hold width x height of raster; reference must be at least as wide
// (tavrin::Error otherwise). A raster taller than the reference fails with
// ScanLineError when the first missing reference row is fetched; a shorter one
// is encoded over its own rows only.
void BitmapToB15Diff(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference,
                     std::int32_t& count);

// The same with a tolerance (0 gives the exact stream): cost says what it
// cost against the exact stream.
void BitmapToB15Diff(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference, std::int32_t& count,
                     int tolerance, DeltaCost& cost);

// The length of raster's delta stream against reference at every tolerance,
// 0 to kToleranceMax, in one pass and without writing any. Sizes as above.
std::array<std::int32_t, kToleranceMax + 1> DeltaWordsByTolerance(const Raster& raster, const Raster& reference);

// The PSNR in dB of a frame of `pixels` pixels against its exact form, from
// the sum over its pixels of each channel's difference in 5-bit steps,
// squared (a step is 8 of a channel's byte, the peak 255); infinite when
// nothing differs.
double FramePsnr(std::uint64_t squaredSteps, std::int64_t pixels);

// Makes raster what the device shows of it when its stream is encoded with
// this tolerance: the reference's pixel wherever one is kept.
void KeepReferencePixels(Raster& raster, const Raster& reference, int tolerance);

}  // namespace tavrin
