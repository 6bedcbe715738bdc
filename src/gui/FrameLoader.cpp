/*
 * Decodes a requested frame into a pixel buffer reused between requests, then unpacks that into a
 * new image for the signal.
 */
#include "gui/FrameLoader.h"

#include "encode/B15.h"
#include "output/AniFormat.h"

namespace tavrin {

QImage B15Image(const std::vector<std::uint16_t>& pixels) {
  // Whole rows only: 600 pixels give 2 rows and the last 88 are dropped.
  const int rows = static_cast<int>(pixels.size() / kScreenWidth);
  QImage image(kScreenWidth, rows, QImage::Format_RGB888);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* line = image.scanLine(y);
    for (int x = 0; x < kScreenWidth; ++x)
      UnpackB15(pixels[static_cast<std::size_t>(y * kScreenWidth + x)], line + 3 * x);
  }
  return image;
}

void FrameLoader::Load(int frame) {
  try {
    // If opening throws, the reader stays empty and the next request tries again.
    if (!reader_) reader_.emplace(path_);
    reader_->DecodeFrame(static_cast<std::size_t>(frame), pixels_);
    emit Loaded(frame, B15Image(pixels_));
  } catch (const std::exception& e) {
    emit Failed(QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace tavrin
