#pragma once
// A raster whose every pixel tells where it is, for the raster's and the BMP
// writer's tests.
#include <cstdint>

#include "raster/Raster.h"

namespace tavrin {

// Paints each pixel with a colour derived from its position, so a copy that
// lands one pixel off is caught.
inline Raster Numbered(int width, int height) {
  Raster r(width, height);
  for (int y = 0; y < height; ++y) {
    auto row = r.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<std::uint8_t>(x);
      row[x * 3 + 1] = static_cast<std::uint8_t>(y);
      row[x * 3 + 2] = 200;
    }
  }
  return r;
}

}  // namespace tavrin
