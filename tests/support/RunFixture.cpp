/*
 * Makes the pictures and the settings folder of a conversion test, and lists what the folder holds
 * afterwards.
 */
#include "RunFixture.h"

#include <algorithm>

#include "encode/Dither.h"
#include "raster/BmpWriter.h"

namespace tavrin::test {

Raster Pattern(int width, int height, int base) {
  Raster raster(width, height);
  for (int y = 0; y < height; ++y) {
    auto row = raster.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // With base 0, x 1, y 2 and c 1 the value is 7 + 26 + 29 = 62. A base above 156 could pass
      // 255 and wrap in the cast.
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<std::uint8_t>(base + (x * 7 + y * 13 + c * 29) % 100);
    }
  }
  return raster;
}

Raster Dithered(Raster raster) {
  DitherBitmap(raster);
  return raster;
}

void RunFolder::WriteSettings(const std::string& mask, std::optional<int> fps) const {
  std::string text = "[ConvertSetting]\r\nSourceFileMask=" + mask + "\r\n";
  if (fps) text += "SourceFPS=" + std::to_string(*fps) + "\r\n";
  dir_.Write("splash.ini", text);
}

void RunFolder::WriteFrame(const std::string& name, const Raster& raster) const { SaveBmp24(raster, dir_ / name); }

std::vector<std::string> RunFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tavrin::test
