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

namespace {

// Four channel bytes at once: each one's steps from the reference's,
// |a >> 3 - b >> 3| (0 .. 31). Each byte's 5-bit value has bit 7 set before
// the other is taken from it, so no byte borrows from the next.
inline std::uint32_t StepsOfFour(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t x = (a >> 3) & 0x1F1F1F1Fu;
  const std::uint32_t y = (b >> 3) & 0x1F1F1F1Fu;
  const std::uint32_t up = (x | 0x80808080u) - y;    // 128 + x - y in each byte
  const std::uint32_t down = (y | 0x80808080u) - x;  // 128 + y - x
  const std::uint32_t xAtLeastY = ((up & 0x80808080u) >> 7) * 0xFFu;
  return ((up & xAtLeastY) | (down & ~xAtLeastY)) & 0x7F7F7F7Fu;
}

// Bit k of the result := some byte of pixel k of four (laid out as
// PackAndCompareFour reads them) is not 0.
inline std::uint32_t AnyBytePerPixel(std::uint32_t x0, std::uint32_t x1, std::uint32_t x2) {
  const std::uint32_t f0 = (x0 & 0xFFFFFF) + 0xFFFFFF;             // pixel 0, bit 24
  const std::uint32_t f1 = ((x0 >> 24) | (x1 & 0xFFFF)) + 0xFFFF;  // pixel 1, bit 16
  const std::uint32_t f2 = ((x1 >> 16) | (x2 & 0xFF)) + 0xFFFF;    // pixel 2, bit 16
  const std::uint32_t f3 = (x2 >> 8) + 0xFFFFFF;                   // pixel 3, bit 24
  return (f0 >> 24) | ((f1 >> 15) & 2) | ((f2 >> 14) & 4) | ((f3 >> 21) & 8);
}

}  // namespace

TAVRIN_VECTOR_CLONES
std::uint64_t PackAndMarkBeyond(const std::uint8_t* __restrict bgr, const std::uint8_t* __restrict referenceBgr,
                                std::size_t count, unsigned tolerance, std::uint16_t* __restrict words,
                                std::uint64_t* __restrict changed, std::uint64_t* __restrict differs) {
  // The words and the mask of the exact stream, as it packs them; then the
  // pixels beyond the tolerance, in a pass of their own the compiler can
  // vectorise as it does that one.
  PackAndMarkChanged(bgr, referenceBgr, count, words, differs);
  // A byte's steps plus this reach bit 7 exactly when they exceed the tolerance.
  const std::uint32_t over = (127u - std::min(tolerance, 31u)) * 0x01010101u;
  constexpr std::size_t kGroupsPerMaskWord = kMaskPixels / 4;
  constexpr std::size_t kChunkGroups = 16 * kGroupsPerMaskWord;
  std::uint8_t beyondFlags[kChunkGroups];
  // The kept pixels' steps, each byte's, the others' 0: their squares are the error.
  std::uint32_t keptSteps[3 * kChunkGroups];
  std::uint64_t error = 0;
  const std::size_t groups = count / 4;
  std::size_t mask = 0;
  for (std::size_t group = 0; group < groups;) {
    const std::size_t n = std::min(kChunkGroups, groups - group);
    const std::uint8_t* a = bgr + 12 * group;
    const std::uint8_t* b = referenceBgr + 12 * group;
    for (std::size_t g = 0; g < n; ++g) {
      const std::uint32_t s0 = StepsOfFour(Load32(a + 12 * g), Load32(b + 12 * g));
      const std::uint32_t s1 = StepsOfFour(Load32(a + 12 * g + 4), Load32(b + 12 * g + 4));
      const std::uint32_t s2 = StepsOfFour(Load32(a + 12 * g + 8), Load32(b + 12 * g + 8));
      const std::uint32_t beyond =
          AnyBytePerPixel((s0 + over) & 0x80808080u, (s1 + over) & 0x80808080u, (s2 + over) & 0x80808080u);
      beyondFlags[g] = static_cast<std::uint8_t>(beyond);
      // Each pixel's bytes, all ones when it is kept.
      const std::uint32_t k0 = ~beyond & 1, k1 = (~beyond >> 1) & 1, k2 = (~beyond >> 2) & 1, k3 = (~beyond >> 3) & 1;
      keptSteps[3 * g] = s0 & (k0 * 0x00FFFFFFu | k1 * 0xFF000000u);
      keptSteps[3 * g + 1] = s1 & (k1 * 0x0000FFFFu | k2 * 0xFFFF0000u);
      keptSteps[3 * g + 2] = s2 & (k2 * 0x000000FFu | k3 * 0xFFFFFF00u);
    }
    // Squares of up to 31 summed in 16 bits, 64 at a time (at most 61504).
    const auto* steps = reinterpret_cast<const std::uint8_t*>(keptSteps);
    const std::size_t bytes = 12 * n;
    for (std::size_t j = 0; j < bytes; j += 64) {
      const std::size_t end = std::min(bytes, j + 64);
      std::uint16_t squares = 0;
      for (std::size_t k = j; k < end; ++k) squares = static_cast<std::uint16_t>(squares + steps[k] * steps[k]);
      error += squares;
    }
    std::size_t g = 0;
    for (; g + kGroupsPerMaskWord <= n; g += kGroupsPerMaskWord, ++mask) {
      changed[mask] = GatherNibbles(Load64(beyondFlags + g)) | GatherNibbles(Load64(beyondFlags + g + 8)) << 32;
    }
    group += n;
    if (g < n) {
      std::uint64_t bits = 0;
      for (std::size_t k = 0; g + k < n; ++k) bits |= static_cast<std::uint64_t>(beyondFlags[g + k]) << (4 * k);
      changed[mask] = bits;
    }
  }
  std::size_t x = 4 * groups;
  if (x == count) return error;
  if (x % kMaskPixels == 0) changed[mask] = 0;
  for (; x < count; ++x) {
    const std::uint8_t* a = bgr + 3 * x;
    const std::uint8_t* b = referenceBgr + 3 * x;
    const bool kept = PixelSteps(a, b) <= tolerance;
    changed[mask] |= static_cast<std::uint64_t>(!kept) << (x % kMaskPixels);
    if (!kept) continue;
    for (int c = 0; c < 3; ++c) error += ChannelSteps(a[c], b[c]) * ChannelSteps(a[c], b[c]);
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
