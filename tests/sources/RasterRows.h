#pragma once
// Pictures as rows of 0xRRGGBB for comparing a decoded raster with the pixels a
// third-party tool decoded from the same file (a binary PPM beside it).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/Raster.h"

namespace tavrin::test {

using Rows = std::vector<std::vector<std::uint32_t>>;

// The raster's pixels as 0xRRGGBB, top row first.
inline Rows Colours(const Raster& raster) {
  Rows rows;
  for (int y = 0; y < raster.Height(); ++y) {
    const auto line = raster.ScanLine(y);
    auto& row = rows.emplace_back();
    for (int x = 0; x < raster.Width(); ++x) {
      row.push_back(std::uint32_t{line[x * 3 + 2]} << 16 | std::uint32_t{line[x * 3 + 1]} << 8 | line[x * 3]);
    }
  }
  return rows;
}

// A binary PPM (P6, maxval 255) as rows of 0xRRGGBB.
inline Rows ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  Rows rows(height, std::vector<std::uint32_t>(width));
  for (auto& row : rows) {
    for (auto& pixel : row) {
      unsigned char rgb[3] = {};
      in.read(reinterpret_cast<char*>(rgb), 3);
      pixel = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
  }
  EXPECT_TRUE(in.good()) << path;
  return rows;
}

}  // namespace tavrin::test
