#pragma once
// Reads Windows and OS/2 bitmaps into 24-bit rasters holding exactly the
// colours the file shows. Read: info headers of 12 (OS/2 1.x), 16 and 64
// (OS/2 2.x), 40, 52, 56, 108 (V4) and 124 (V5) bytes; 1, 2, 4 and 8 bits per
// pixel through the palette, RLE8 and RLE4; 16 and 32 bits with the default
// 5-5-5 / 8-8-8 layouts or with bit-field masks of any width; 24 bits; rows
// bottom-up or top-down; a PNG image as pixel data is decoded as a PNG frame.
// Anything else (a JPEG as pixel data too) fails with a BmpError naming the file.
#include <cstddef>
#include <span>
#include <string>

#include "raster/Raster.h"
#include "sources/BmpError.h"
#include "sources/StillFrame.h"

namespace tavrin {

// The header checks, in the order a decode makes them, and the size they
// give; fails as the decode would for anything wrong before the pixels, and
// with TruncatedPixels when the file cannot hold the rows the header promises.
// Run-length pixel data is not examined (checkByDecoding is set for it).
FrameHeader ProbeBmp(FrameBytes bytes, const std::string& name);

// Decodes into raster, reusing its storage: every pixel is written.
void DecodeBmpInto(FrameBytes bytes, const std::string& name, Raster& raster);

// Decodes a BMP held in memory; name is used in error messages (the file's path).
Raster DecodeBmp(std::span<const std::byte> data, const std::string& name);

}  // namespace tavrin
