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

}  // namespace tavrin::row
