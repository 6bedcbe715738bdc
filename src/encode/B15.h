#pragma once
// b15 words: the animation's colours, 16 bits with the top bit set and 5 bits
// per channel, blue high and red low:
//
//   bit  15  14 .. 10  9 .. 5  4 .. 0
//         1    blue    green    red
//
// Bit 15 is what tells a pixel word from a run word in a delta stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "raster/Raster.h"

namespace tavrin {

inline constexpr std::uint16_t kB15Flag = 0x8000;

// The top 5 bits of each channel; the low 3 bits are dropped, not rounded
// (after the dither they are already 0).
constexpr std::uint16_t PackB15(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint16_t>(kB15Flag | ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3));
}

// A 5-bit channel widened to 8 bits by repeating its top bits below it, so 0
// stays 0 and 31 becomes 255: how a b15 colour looks on an 8-bit screen.
constexpr std::uint8_t Widen5(unsigned level) { return static_cast<std::uint8_t>((level << 3) | (level >> 2)); }

// The three bytes red, green, blue of a b15 word, each channel widened.
constexpr void UnpackB15(std::uint16_t word, std::uint8_t* rgb) {
  rgb[0] = Widen5(word & 0x1Fu);
  rgb[1] = Widen5((word >> 5) & 0x1Fu);
  rgb[2] = Widen5((word >> 10) & 0x1Fu);
}

// b15 pixels as 8-bit RGB bytes (see UnpackB15), then black up to `pixels`
// pixels: a frame on a canvas as tall as the animation's tallest frame.
void B15ToRgb(std::span<const std::uint16_t> words, std::size_t pixels, std::vector<std::uint8_t>& rgb);

// The b15 word of the pixel whose bytes (blue, green, red) start at bgr.
inline std::uint16_t PackB15Pixel(const std::uint8_t* bgr) { return PackB15(bgr[2], bgr[1], bgr[0]); }

// Width x height, the number of words a raster turns into.
std::size_t PixelCountOf(const Raster& raster);

// Throws tavrin::Error, naming the encoder, when a word buffer of the given
// size cannot take one word per pixel of the raster. encoder is the English
// name (TrNoop), translated only when it is shown: this runs for every frame.
void RequireWordPerPixel(const Raster& raster, std::size_t available, const char* encoder);

// Fills words[y * width + x] for every pixel, top row first, no gaps between
// rows. Throws tavrin::Error when words holds fewer than width x height.
void BitmapToB15(const Raster& raster, std::span<std::uint16_t> words);

}  // namespace tavrin
