#pragma once
// PNG files of frames as the device shows them, written with libspng.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin {

// A PNG file of an 8-bit RGB image: rows top first, three bytes per pixel
// (red, green, blue), no padding. Throws tavrin::Error when the encoder fails.
std::vector<std::byte> EncodePngRgb(std::span<const std::uint8_t> rgb, int width, int height);

}  // namespace tavrin
