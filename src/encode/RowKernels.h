#pragma once
// The row loops of the encoders: the only code that touches every byte of a
// frame, written as plain loops the compiler turns into vector code. On
// x86-64 each is built for several instruction sets and the best one the
// processor has is picked when the program starts.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tavrin::row {

// A dithered channel byte: the byte plus its offset (0 .. 7), limited to 255,
// with the three low bits cleared. Any byte from 248 on ends at 248 whatever
// the offset, so limiting the byte first keeps the sum within 8 bits.
constexpr std::uint8_t DitherByte(std::uint8_t value, std::uint8_t offset) {
  return static_cast<std::uint8_t>((std::min<std::uint8_t>(value, 248) + offset) & 0xF8);
}

// The offsets of a row repeat every 4 pixels (12 bytes); 16 pixels are also
// a whole number of vectors.
inline constexpr std::size_t kDitherBlockBytes = 48;

// Dithers bytes of one row in place, starting at its first pixel; pattern
// holds the row's offsets for 16 pixels.
void DitherRow(std::uint8_t* bgr, std::size_t bytes, const std::uint8_t* pattern);

// words[x] := the b15 word of pixel x, for pixels 0 .. count - 1.
void PackB15Row(const std::uint8_t* bgr, std::size_t count, std::uint16_t* words);

// The change flags of a row are a bitmask: bit x % 64 of word x / 64 is set
// when pixel x differs from the reference row's. Bits from count on are 0.
inline constexpr std::size_t kMaskPixels = 64;

constexpr std::size_t MaskWordsFor(std::size_t count) { return (count + kMaskPixels - 1) / kMaskPixels; }

// For pixels 0 .. count - 1: words[x] := the b15 word of pixel x, and the bit
// of pixel x in changed := 1 when any byte of pixel x differs from the
// reference row's, else 0. changed holds MaskWordsFor(count) words. One pass,
// so each row is read once.
void PackAndMarkChanged(const std::uint8_t* bgr, const std::uint8_t* referenceBgr, std::size_t count,
                        std::uint16_t* words, std::uint64_t* changed);

// A tolerance compares the 5-bit channels: how many steps of 8 a channel
// byte is from the reference's, once the low three bits are dropped.
constexpr unsigned ChannelSteps(std::uint8_t value, std::uint8_t reference) {
  const unsigned a = value >> 3U, b = reference >> 3U;
  return a > b ? a - b : b - a;
}

// The largest of a pixel's three ChannelSteps against the reference pixel:
// the least tolerance that keeps the reference's pixel (0: the same word).
constexpr unsigned PixelSteps(const std::uint8_t* bgr, const std::uint8_t* referenceBgr) {
  return std::max({ChannelSteps(bgr[0], referenceBgr[0]), ChannelSteps(bgr[1], referenceBgr[1]),
                   ChannelSteps(bgr[2], referenceBgr[2])});
}

// As PackAndMarkChanged, with a tolerance of 1 or more: the bit of pixel x in
// changed := 1 when PixelSteps exceeds tolerance, in differs := 1 when any
// byte of pixel x differs from the reference's. Returns the squared error of
// the pixels kept though they differ: the sum of their channels' steps squared.
std::uint64_t PackAndMarkBeyond(const std::uint8_t* bgr, const std::uint8_t* referenceBgr, std::size_t count,
                                unsigned tolerance, std::uint16_t* words, std::uint64_t* changed,
                                std::uint64_t* differs);

// The tolerances a stream may be encoded with: 0 (exact) to kToleranceCount - 1.
inline constexpr std::size_t kToleranceCount = 32;

// levels[x] := the least tolerance that stores pixel x as unchanged: 0 when
// its bytes equal the reference's, else PixelSteps and at least 1 (bytes
// that differ within one 5-bit word are no step apart, yet the exact stream
// stores them).
void PixelLevels(const std::uint8_t* bgr, const std::uint8_t* referenceBgr, std::size_t count, std::uint8_t* levels);

}  // namespace tavrin::row
