#include "encode/Dither.h"

#include <array>
#include <cstddef>

namespace tavrin {

namespace {

// The offset pattern of a row repeats every 4 pixels (12 bytes); a block of
// 16 pixels (48 bytes) is also a whole number of 16-byte vectors, so the
// compiler turns the block loop into saturating adds and masks.
constexpr std::size_t kBlockPixels = 16;
constexpr std::size_t kBlockBytes = kBlockPixels * kBytesPerPixel;

using RowPattern = std::array<std::uint8_t, kBlockBytes>;

inline std::uint8_t DitherByte(unsigned value, unsigned offset) {
  const unsigned sum = value + offset;
  const unsigned limited = sum > 255 ? 255 : sum;
  return static_cast<std::uint8_t>(limited & 0xF8);
}

RowPattern PatternOfRow(int y) {
  RowPattern pattern{};
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    pattern[i] = static_cast<std::uint8_t>(DitherMatrix[(i / kBytesPerPixel) % 4][y & 3]);
  }
  return pattern;
}

void DitherRow(std::uint8_t* row, std::size_t bytes, const RowPattern& pattern) {
  std::size_t i = 0;
  for (; i + kBlockBytes <= bytes; i += kBlockBytes) {
    for (std::size_t k = 0; k < kBlockBytes; ++k) row[i + k] = DitherByte(row[i + k], pattern[k]);
  }
  // The tail starts on a block boundary, so the pattern lines up from its start.
  for (std::size_t k = 0; i + k < bytes; ++k) row[i + k] = DitherByte(row[i + k], pattern[k]);
}

}  // namespace

std::uint8_t DitherChannel(int value, int x, int y) {
  return DitherByte(static_cast<unsigned>(value), static_cast<unsigned>(DitherMatrix[x & 3][y & 3]));
}

void DitherBitmap(Raster& raster) {
  const std::array<RowPattern, 4> patterns = {PatternOfRow(0), PatternOfRow(1), PatternOfRow(2), PatternOfRow(3)};
  for (int y = 0; y < raster.Height(); ++y) {
    const auto row = raster.ScanLine(y);
    DitherRow(row.data(), row.size(), patterns[y & 3]);
  }
}

}  // namespace tavrin
