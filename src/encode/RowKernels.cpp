#include "encode/RowKernels.h"

#include <bit>
#include <cstring>

#include "encode/B15.h"

// target_clones dispatches through an ELF indirect function, which Windows
// executables do not have; there the one generic version is built.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__)
#define TAVRIN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define TAVRIN_VECTOR_CLONES
#endif

namespace tavrin::row {

TAVRIN_VECTOR_CLONES
void DitherRow(std::uint8_t* __restrict bgr, std::size_t bytes, const std::uint8_t* __restrict pattern) {
  std::size_t i = 0;
  for (; i + kDitherBlockBytes <= bytes; i += kDitherBlockBytes) {
    for (std::size_t k = 0; k < kDitherBlockBytes; ++k) bgr[i + k] = DitherByte(bgr[i + k], pattern[k]);
  }
  // The tail starts on a block boundary, so the pattern lines up from its start.
  for (std::size_t k = 0; i + k < bytes; ++k) bgr[i + k] = DitherByte(bgr[i + k], pattern[k]);
}

TAVRIN_VECTOR_CLONES
void PackB15Row(const std::uint8_t* __restrict bgr, std::size_t count, std::uint16_t* __restrict words) {
  for (std::size_t x = 0; x < count; ++x) words[x] = PackB15Pixel(bgr + 3 * x);
}

namespace {

// Four pixels are 12 bytes: three 32-bit words read low byte first, so
//
//   w0 = b0 g0 r0 b1    w1 = g1 r1 b2 g2    w2 = r2 b3 g3 r3
//
// (first byte lowest) on any processor. Packing and comparing work on these
// words with shifts and masks only, which vectorises without byte shuffles.
inline std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Two pixel words side by side as they lie in memory: first in the low half
// on a little-endian processor.
inline void StorePair(std::uint16_t* words, std::uint32_t first, std::uint32_t second) {
  const std::uint32_t pair = std::endian::native == std::endian::little ? first | second << 16 : second | first << 16;
  std::memcpy(words, &pair, sizeof pair);
}

// The b15 words of four pixels, and bit k of the result := pixel k differs
// from the reference's four.
inline std::uint32_t PackAndCompareFour(const std::uint8_t* bgr, const std::uint8_t* referenceBgr,
                                        std::uint16_t* words) {
  const std::uint32_t w0 = Load32(bgr), w1 = Load32(bgr + 4), w2 = Load32(bgr + 8);
  StorePair(words, kB15Flag | ((w0 << 7) & 0x7C00) | ((w0 >> 6) & 0x3E0) | ((w0 >> 19) & 0x1F),
            kB15Flag | ((w0 >> 17) & 0x7C00) | ((w1 << 2) & 0x3E0) | ((w1 >> 11) & 0x1F));
  StorePair(words + 2, kB15Flag | ((w1 >> 9) & 0x7C00) | ((w1 >> 22) & 0x3E0) | ((w2 >> 3) & 0x1F),
            kB15Flag | ((w2 >> 1) & 0x7C00) | ((w2 >> 14) & 0x3E0) | (w2 >> 27));
  const std::uint32_t x0 = w0 ^ Load32(referenceBgr);
  const std::uint32_t x1 = w1 ^ Load32(referenceBgr + 4);
  const std::uint32_t x2 = w2 ^ Load32(referenceBgr + 8);
  // Adding all ones below a flag bit carries into it exactly when one of
  // those bits is set.
  const std::uint32_t f0 = (x0 & 0xFFFFFF) + 0xFFFFFF;             // pixel 0, bit 24
  const std::uint32_t f1 = ((x0 >> 24) | (x1 & 0xFFFF)) + 0xFFFF;  // pixel 1, bit 16
  const std::uint32_t f2 = ((x1 >> 16) | (x2 & 0xFF)) + 0xFFFF;    // pixel 2, bit 16
  const std::uint32_t f3 = (x2 >> 8) + 0xFFFFFF;                   // pixel 3, bit 24
  return (f0 >> 24) | ((f1 >> 15) & 2) | ((f2 >> 14) & 4) | ((f3 >> 21) & 8);
}

// Eight bytes, the first in the low bits on any processor.
inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    v = (v & 0x00000000FFFFFFFFu) << 32 | v >> 32;
    v = (v & 0x0000FFFF0000FFFFu) << 16 | (v >> 16 & 0x0000FFFF0000FFFFu);
    v = (v & 0x00FF00FF00FF00FFu) << 8 | (v >> 8 & 0x00FF00FF00FF00FFu);
  }
  return v;
}

// Eight 4-bit groups, one in the low half of each byte, side by side in 32 bits.
inline std::uint64_t GatherNibbles(std::uint64_t v) {
  v = (v | v >> 4) & 0x00FF00FF00FF00FFu;
  v = (v | v >> 8) & 0x0000FFFF0000FFFFu;
  return (v | v >> 16) & 0xFFFFFFFFu;
}

}  // namespace

TAVRIN_VECTOR_CLONES
void PackAndMarkChanged(const std::uint8_t* __restrict bgr, const std::uint8_t* __restrict referenceBgr,
                        std::size_t count, std::uint16_t* __restrict words, std::uint64_t* __restrict changed) {
  // Groups of four pixels, in chunks whose flags fit a small buffer. The
  // group loop has a run-time length, so the compiler vectorises it across
  // groups rather than unrolling it. A chunk is a whole number of mask words.
  constexpr std::size_t kGroupsPerMaskWord = kMaskPixels / 4;
  constexpr std::size_t kChunkGroups = 16 * kGroupsPerMaskWord;
  std::uint8_t flags[kChunkGroups];
  const std::size_t groups = count / 4;
  std::size_t mask = 0;  // the mask word being filled
  std::size_t group = 0;
  while (group < groups) {
    const std::size_t n = std::min(kChunkGroups, groups - group);
    const std::uint8_t* a = bgr + 12 * group;
    const std::uint8_t* b = referenceBgr + 12 * group;
    std::uint16_t* w = words + 4 * group;
    for (std::size_t g = 0; g < n; ++g) {
      flags[g] = static_cast<std::uint8_t>(PackAndCompareFour(a + 12 * g, b + 12 * g, w + 4 * g));
    }
    std::size_t g = 0;
    for (; g + kGroupsPerMaskWord <= n; g += kGroupsPerMaskWord) {
      changed[mask++] = GatherNibbles(Load64(flags + g)) | GatherNibbles(Load64(flags + g + 8)) << 32;
    }
    group += n;
    if (g < n) {
      // The last, partial mask word: its whole groups, then single pixels.
      std::uint64_t bits = 0;
      for (std::size_t k = 0; g + k < n; ++k) bits |= static_cast<std::uint64_t>(flags[g + k]) << (4 * k);
      changed[mask] = bits;
    }
  }
  std::size_t x = 4 * groups;
  if (x == count) return;
  if (x % kMaskPixels == 0) changed[mask] = 0;
  for (; x < count; ++x) {
    const std::uint8_t* a = bgr + 3 * x;
    const std::uint8_t* b = referenceBgr + 3 * x;
    words[x] = PackB15(a[2], a[1], a[0]);
    changed[mask] |= static_cast<std::uint64_t>(((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) != 0)
                     << (x % kMaskPixels);
  }
}

TAVRIN_VECTOR_CLONES
std::uint64_t PackAndMarkBeyond(const std::uint8_t* __restrict bgr, const std::uint8_t* __restrict referenceBgr,
                                std::size_t count, unsigned tolerance, std::uint16_t* __restrict words,
                                std::uint64_t* __restrict changed, std::uint64_t* __restrict differs) {
  PackB15Row(bgr, count, words);
  std::uint64_t error = 0;
  // A mask word's pixels at a time: the flags first, in bytes the compiler
  // can compute side by side, then their bits.
  std::uint8_t beyond[kMaskPixels];
  std::uint8_t unequal[kMaskPixels];
  for (std::size_t start = 0, mask = 0; start < count; start += kMaskPixels, ++mask) {
    const std::size_t n = std::min(kMaskPixels, count - start);
    const std::uint8_t* a = bgr + 3 * start;
    const std::uint8_t* b = referenceBgr + 3 * start;
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned s0 = ChannelSteps(a[3 * k], b[3 * k]);
      const unsigned s1 = ChannelSteps(a[3 * k + 1], b[3 * k + 1]);
      const unsigned s2 = ChannelSteps(a[3 * k + 2], b[3 * k + 2]);
      const unsigned steps = std::max({s0, s1, s2});
      const bool kept = steps <= tolerance;
      beyond[k] = static_cast<std::uint8_t>(!kept);
      unequal[k] = static_cast<std::uint8_t>(
          ((a[3 * k] ^ b[3 * k]) | (a[3 * k + 1] ^ b[3 * k + 1]) | (a[3 * k + 2] ^ b[3 * k + 2])) != 0);
      error += kept ? s0 * s0 + s1 * s1 + s2 * s2 : 0;
    }
    std::uint64_t beyondBits = 0;
    std::uint64_t unequalBits = 0;
    for (std::size_t k = 0; k < n; ++k) {
      beyondBits |= static_cast<std::uint64_t>(beyond[k]) << k;
      unequalBits |= static_cast<std::uint64_t>(unequal[k]) << k;
    }
    changed[mask] = beyondBits;
    differs[mask] = unequalBits;
  }
  return error;
}

TAVRIN_VECTOR_CLONES
void PixelLevels(const std::uint8_t* __restrict bgr, const std::uint8_t* __restrict referenceBgr, std::size_t count,
                 std::uint8_t* __restrict levels) {
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint8_t* a = bgr + 3 * x;
    const std::uint8_t* b = referenceBgr + 3 * x;
    const bool unequal = ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) != 0;
    levels[x] = static_cast<std::uint8_t>(std::max(PixelSteps(a, b), static_cast<unsigned>(unequal)));
  }
}

}  // namespace tavrin::row
