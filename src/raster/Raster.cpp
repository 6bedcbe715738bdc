/*
 * Keeps a raster's dimensions and its pixel storage in step, and clips drawing to what exists.
 * Both sizing methods pass through CheckedByteSize before they touch a member, so a refused size
 * leaves the raster as it was. FillBlack and CopyRect first clip their rectangle, then work row by
 * row through the checked ScanLine.
 */
#include "raster/Raster.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/Translate.h"

namespace tavrin {

namespace {

// Rasters are at most a few megapixels in practice; this cap only keeps a
// corrupt size from turning into a multi-gigabyte allocation.
constexpr std::uint64_t kMaxRasterBytes = std::uint64_t{1} << 31;

std::size_t CheckedByteSize(int width, int height) {
  if (width < 0 || height < 0) throw Error(Tr("Raster size is negative"));
  // Even two largest ints times 3 fit in 64 bits, so the product cannot wrap before it is compared
  // with the cap.
  const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * kBytesPerPixel;
  if (bytes > kMaxRasterBytes) throw Error(Tr("Raster size is too large"));
  return static_cast<std::size_t>(bytes);
}

}  // namespace

Raster::Raster(int width, int height) { Reset(width, height); }

void Raster::Reset(int width, int height) {
  const std::size_t bytes = CheckedByteSize(width, height);
  pixels_.assign(bytes, 0);
  width_ = width;
  height_ = height;
}

void Raster::Resize(int width, int height) {
  // Bytes keep their offsets while rows move: going from 4 to 2 pixels wide, row 1 starts at byte
  // 6, halfway through the old row 0.
  pixels_.resize(CheckedByteSize(width, height));
  width_ = width;
  height_ = height;
}

std::span<std::uint8_t> Raster::ScanLine(int row) {
  if (row < 0 || row >= height_) throw ScanLineError();
  return {pixels_.data() + static_cast<std::size_t>(row) * RowBytes(), RowBytes()};
}

std::span<const std::uint8_t> Raster::ScanLine(int row) const {
  if (row < 0 || row >= height_) throw ScanLineError();
  return {pixels_.data() + static_cast<std::size_t>(row) * RowBytes(), RowBytes()};
}

void Raster::FillBlack(int x, int y, int width, int height) {
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  // Summed as long long because x + width may exceed int. With x = -2 and width 5, columns 0 to 2
  // are filled.
  const int right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, width_));
  const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, height_));
  if (left >= right || top >= bottom) return;
  const std::size_t span = static_cast<std::size_t>(right - left) * kBytesPerPixel;
  for (int row = top; row < bottom; ++row) {
    std::memset(ScanLine(row).data() + static_cast<std::size_t>(left) * kBytesPerPixel, 0, span);
  }
}

void CopyRect(const Raster& source, int width, int height, Raster& dest, int x, int y) {
  // The block starts at (0, 0) of the source; clip it to the source, then to
  // the destination, on all four sides.
  const long long srcW = std::min(width, source.Width());
  const long long srcH = std::min(height, source.Height());
  // The part left of or above dest is skipped in the source too: x = -3 with a 10-wide block
  // starts at source column 3, dest column 0, and leaves 7 columns.
  const long long skipX = x < 0 ? -static_cast<long long>(x) : 0;
  const long long skipY = y < 0 ? -static_cast<long long>(y) : 0;
  const long long destX = static_cast<long long>(x) + skipX;
  const long long destY = static_cast<long long>(y) + skipY;
  const long long copyW = std::min(srcW - skipX, static_cast<long long>(dest.Width()) - destX);
  const long long copyH = std::min(srcH - skipY, static_cast<long long>(dest.Height()) - destY);
  // Zero or negative means no overlap; it must stop here, before the cast to size_t turns a
  // negative width into a huge one.
  if (copyW <= 0 || copyH <= 0) return;

  const std::size_t bytes = static_cast<std::size_t>(copyW) * kBytesPerPixel;
  for (long long row = 0; row < copyH; ++row) {
    const auto from = source.ScanLine(static_cast<int>(skipY + row));
    const auto to = dest.ScanLine(static_cast<int>(destY + row));
    // Source and dest may be the same raster, where the two ranges can overlap within a row;
    // memcpy would not allow that.
    std::memmove(to.data() + destX * kBytesPerPixel, from.data() + skipX * kBytesPerPixel, bytes);
  }
}

}  // namespace tavrin
