/*
 * Builds the complete file in one zeroed buffer, headers first and then the rows, and hands it to
 * WriteWholeFile in a single call.
 */
#include "raster/BmpWriter.h"

#include <cstdint>
#include <cstring>

#include "common/FileIO.h"

namespace tavrin {

namespace {

// Shifts out the low byte first, so the result does not depend on the host's byte order.
void PutLE(std::vector<std::byte>& out, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = std::byte((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<std::byte> EncodeBmp24(const Raster& raster) {
  constexpr std::size_t kHeaderBytes = 14 + 40;
  // A 5-pixel row has 15 bytes: 15 + 3 = 18, and clearing the low two bits gives 16.
  const std::size_t stride = (raster.RowBytes() + 3) & ~std::size_t{3};
  const std::size_t imageBytes = stride * static_cast<std::size_t>(raster.Height());
  std::vector<std::byte> out(kHeaderBytes + imageBytes);

  out[0] = std::byte{'B'};
  out[1] = std::byte{'M'};
  PutLE(out, 2, static_cast<std::uint32_t>(out.size()), 4);
  PutLE(out, 10, kHeaderBytes, 4);
  PutLE(out, 14, 40, 4);
  PutLE(out, 18, static_cast<std::uint32_t>(raster.Width()), 4);
  PutLE(out, 22, static_cast<std::uint32_t>(raster.Height()), 4);
  PutLE(out, 26, 1, 2);   // planes
  PutLE(out, 28, 24, 2);  // bits per pixel
  PutLE(out, 34, static_cast<std::uint32_t>(imageBytes), 4);
  PutLE(out, 38, 2835, 4);  // 72 dpi
  PutLE(out, 42, 2835, 4);

  for (int row = 0; row < raster.Height(); ++row) {
    // A positive height in the header means bottom-up, so file row 0 takes the last raster row;
    // copying line.size() rather than stride bytes leaves the padding zero.
    const auto line = raster.ScanLine(raster.Height() - 1 - row);
    std::memcpy(out.data() + kHeaderBytes + static_cast<std::size_t>(row) * stride, line.data(), line.size());
  }
  return out;
}

void SaveBmp24(const Raster& raster, const std::filesystem::path& path) { WriteWholeFile(path, EncodeBmp24(raster)); }

}  // namespace tavrin
