#include "encode/RowKernels.h"

#include "encode/B15.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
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

TAVRIN_VECTOR_CLONES
void PackAndMarkChanged(const std::uint8_t* __restrict bgr, const std::uint8_t* __restrict referenceBgr,
                        std::size_t count, std::uint16_t* __restrict words, std::uint8_t* __restrict changed) {
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint8_t* a = bgr + 3 * x;
    const std::uint8_t* b = referenceBgr + 3 * x;
    words[x] = PackB15(a[2], a[1], a[0]);
    changed[x] = ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) != 0;
  }
}

}  // namespace tavrin::row
