#pragma once
// Writes a raster as a plain 24-bit BMP (40-byte header, rows bottom-up,
// each padded to 4 bytes). Used for the bundled demo's frames and for test
// fixtures; the conversion itself never writes bitmaps.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "raster/Raster.h"

namespace tavrin {

std::vector<std::byte> EncodeBmp24(const Raster& raster);

// Throws FileError naming the path when the file cannot be written.
void SaveBmp24(const Raster& raster, const std::filesystem::path& path);

}  // namespace tavrin
