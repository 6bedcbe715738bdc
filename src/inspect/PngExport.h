#pragma once
// PNG files of frames as the device shows them, written with libspng. A build
// without libspng (the Windows cross-build) has the interface but says so.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin {

// Whether this build can write PNG files.
bool PngExportAvailable();

// A PNG file of an 8-bit RGB image: rows top first, three bytes per pixel
// (red, green, blue), no padding. Throws tavrin::Error when the encoder fails
// or the build has no PNG support.
std::vector<std::byte> EncodePngRgb(std::span<const std::uint8_t> rgb, int width, int height);

}  // namespace tavrin
