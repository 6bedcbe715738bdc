/*
 * Converts rasters to b15 words and words back to RGB bytes, checking the word buffer's size
 * before any row is packed.
 */
#include "encode/B15.h"

#include <algorithm>
#include <string>

#include "common/Translate.h"
#include "encode/RowKernels.h"

namespace tavrin {

std::size_t PixelCountOf(const Raster& raster) {
  // Each side is widened first, so the product is formed in std::size_t, not int.
  return static_cast<std::size_t>(raster.Width()) * static_cast<std::size_t>(raster.Height());
}

void RequireWordPerPixel(const Raster& raster, std::size_t available, const char* encoder) {
  const std::size_t needed = PixelCountOf(raster);
  if (available >= needed) return;
  throw Error(FormatText(Tr("%1: the word buffer holds %2 words, the %3 x %4 frame needs %5"), Tr(encoder), available,
                         raster.Width(), raster.Height(), needed));
}

void B15ToRgb(std::span<const std::uint16_t> words, std::size_t pixels, std::vector<std::uint8_t>& rgb) {
  // Sized by the larger count, so words beyond pixels still fit: 2 words with pixels 4 give 12
  // bytes, the last 6 staying black.
  rgb.assign(std::max(pixels, words.size()) * 3, 0);
  for (std::size_t i = 0; i < words.size(); ++i) UnpackB15(words[i], &rgb[3 * i]);
}

void BitmapToB15(const Raster& raster, std::span<std::uint16_t> words) {
  RequireWordPerPixel(raster, words.size(), TrNoop("b15 conversion"));
  const auto width = static_cast<std::size_t>(raster.Width());
  std::uint16_t* out = words.data();
  for (int y = 0; y < raster.Height(); ++y, out += width) row::PackB15Row(raster.ScanLine(y).data(), width, out);
}

}  // namespace tavrin
