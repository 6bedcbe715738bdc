#pragma once
// The raster every picture of the system lives in: a source frame, the
// reference copy of frame 0, the preview. Pixels are always 24-bit, three
// bytes per pixel in the order blue, green, red; rows are numbered from 0 at
// the top as the picture is displayed, and are stored back to back without
// padding. A raster owns its pixels and releases them when it goes out of
// scope.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/PageAligned.h"

namespace tavrin {

// Raised by row access outside 0 .. height - 1; with the file's name when a
// frame needs a row its reference does not have.
class ScanLineError : public Error {
 public:
  ScanLineError() : Error("Scan line index out of range") {}
  explicit ScanLineError(const std::string& name) : Error(name + ": Scan line index out of range") {}
};

inline constexpr int kBytesPerPixel = 3;

// Frames are 256 x 192. The image readers refuse pictures with more pixels than
// this, far above any picture the tool is meant for: it keeps a forged header
// from allocating more than 48 MB, since a compressed stream of a few bytes can
// describe any size and the file's length alone does not bound it.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 24;

// The width and height an image file declares.
struct RasterSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const RasterSize&, const RasterSize&) = default;
};

// Rows first .. first + count - 1 of a picture; none when count is 0.
struct RowRange {
  int first = 0;
  int count = 0;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

class Raster {
 public:
  Raster() = default;             // empty: width and height 0
  Raster(int width, int height);  // filled black

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * kBytesPerPixel; }

  // Drops the contents and gives the raster the new size, filled black.
  void Reset(int width, int height);

  // Gives the raster the new size keeping its storage: the contents are left
  // as they were (not filled), for a caller that writes every pixel anyway.
  void Resize(int width, int height);

  // The bytes of one row (width * 3 of them), readable and writable in place.
  // Throws ScanLineError for a row outside 0 .. height - 1.
  std::span<std::uint8_t> ScanLine(int row);
  std::span<const std::uint8_t> ScanLine(int row) const;

  // All rows, top row first.
  std::span<std::uint8_t> Pixels() { return pixels_; }
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

  // Fills the rectangle (clipped to the raster) with black.
  void FillBlack(int x, int y, int width, int height);

  friend bool operator==(const Raster&, const Raster&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  PageAlignedVector<std::uint8_t> pixels_;  // aligned: frames are read and copied into it whole
};

// Copies the width x height block at (0, 0) of source to (x, y) of dest,
// pixel for pixel, clipped to both rasters.
void CopyRect(const Raster& source, int width, int height, Raster& dest, int x, int y);

// Copies the whole of source to (x, y) of dest, clipped to dest.
inline void CopyRaster(const Raster& source, Raster& dest, int x, int y) {
  CopyRect(source, source.Width(), source.Height(), dest, x, y);
}

}  // namespace tavrin
