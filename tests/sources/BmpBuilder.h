#pragma once
// Builds BMP files byte by byte for the variants no third-party encoder here
// writes (OS/2 headers, 2 bits per pixel, odd bit-field masks, RLE4 ...) and
// for malformed files. Pixels are given as rows of values, top row first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::test {

struct BmpSpec {
  std::uint32_t infoSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows stored top-down
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint32_t> masks{};          // in the header from 52 bytes on, else after it
  std::vector<std::uint32_t> palette{};        // 0xRRGGBB
  std::vector<std::uint8_t> pixels{};          // as stored
  std::optional<std::uint32_t> pixelOffset{};  // default: right after the palette
};

inline void PutLe(std::vector<std::byte>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

inline std::vector<std::byte> BuildBmp(const BmpSpec& s) {
  std::vector<std::byte> info;
  PutLe(info, s.infoSize, 4);
  if (s.infoSize == 12) {
    PutLe(info, static_cast<std::uint16_t>(s.width), 2);
    PutLe(info, static_cast<std::uint16_t>(s.height), 2);
    PutLe(info, s.planes, 2);
    PutLe(info, s.bitCount, 2);
  } else {
    PutLe(info, static_cast<std::uint32_t>(s.width), 4);
    PutLe(info, static_cast<std::uint32_t>(s.height), 4);
    PutLe(info, s.planes, 2);
    PutLe(info, s.bitCount, 2);
    if (s.infoSize >= 40) {
      PutLe(info, s.compression, 4);
      PutLe(info, s.pixels.size(), 4);
      PutLe(info, 2835, 4);
      PutLe(info, 2835, 4);
      PutLe(info, s.colorsUsed, 4);
      PutLe(info, 0, 4);
    }
  }
  const bool masksInHeader = s.infoSize >= 52 && s.infoSize != 64;
  for (std::size_t i = 0; masksInHeader && i < s.masks.size() && info.size() < s.infoSize; ++i) {
    PutLe(info, s.masks[i], 4);
  }
  info.resize(s.infoSize, std::byte{0});
  if (!masksInHeader) {
    for (std::uint32_t mask : s.masks) PutLe(info, mask, 4);
  }
  for (std::uint32_t colour : s.palette) {
    PutLe(info, colour & 0xFFFFFF, s.infoSize == 12 ? 3 : 4);  // blue, green, red in that order
  }

  std::vector<std::byte> out{std::byte{'B'}, std::byte{'M'}};
  const std::uint32_t offset = s.pixelOffset.value_or(static_cast<std::uint32_t>(14 + info.size()));
  PutLe(out, 14 + info.size() + s.pixels.size(), 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  out.insert(out.end(), info.begin(), info.end());
  for (std::uint8_t b : s.pixels) out.push_back(static_cast<std::byte>(b));
  return out;
}

// Packs rows of pixel values (top row first) as a bitmap stores them: bottom
// row first unless topDown, each row padded to 4 bytes. Values are palette
// indices up to 8 bits, raw 16- or 32-bit words, or 0xRRGGBB for 24 bits.
inline std::vector<std::uint8_t> PackRows(int bits, const std::vector<std::vector<std::uint32_t>>& rows,
                                          bool topDown = false) {
  std::vector<std::uint8_t> out;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const auto& row = rows[topDown ? n : rows.size() - 1 - n];
    std::vector<std::uint8_t> bytes((row.size() * bits + 31) / 32 * 4, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      const std::uint32_t v = row[x];
      if (bits < 8) {
        const std::size_t bit = x * bits;
        bytes[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
      } else {
        for (int i = 0; i < bits / 8; ++i) bytes[x * (bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
      }
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace tavrin::test
